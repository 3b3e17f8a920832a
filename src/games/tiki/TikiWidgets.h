#pragma once
// The tiki game's own widgets on the layout: the push arrows on its HUD and
// the power shop's items, registered with its parts (registerTikiResults)
// and built by the game widgets' install.
void registerTikiWidgets();
