// Entry point of the game.
#include "app/WinShellMain.h"

int main(int argc, char** argv)
{
    return runApplication(joinCommandLine(argc, argv));
}
