// zorvane-qt: the node with its graphical user interface.
#include "qt/gui_main.h"

int main(int argc, char* argv[])
{
    return GuiMain(argc, argv);
}
