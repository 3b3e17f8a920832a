#pragma once
// The Smoothie Stall's own widgets on the layout: its shop's items, the
// eject button and the order strip on its HUD, and its customers' cards at
// their size on the counter, registered with its parts (registerStallResults)
// and built by the game widgets' install; and the hover mark of its shop.
void registerStallWidgets();
