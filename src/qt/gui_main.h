// The graphical program's entry: process and Qt set-up, translations, help, the data-directory
// choice, configuration, network and masternode configuration (each failure a message box and
// exit code 1), then the node started on the core thread while the GUI runs, and the ordered
// shutdown. Returns the exit code: 0 after help, a successful run or a cancelled chooser; 1 after
// a refused configuration, a failed start-up or a stop that a failure forced (ProcessExitStatus).
#ifndef ZORVANE_QT_GUI_MAIN_H
#define ZORVANE_QT_GUI_MAIN_H

int GuiMain(int argc, char* argv[]);

#endif // ZORVANE_QT_GUI_MAIN_H
