// The option help that "-?", "-h" and "-help" print and the graphical program shows, and the
// licence text of "-version" and the about view.
#ifndef ZORVANE_NODE_HELP_TEXT_H
#define ZORVANE_NODE_HELP_TEXT_H

#include <string>

// Which program asks for the help: the graphical one adds its own option and debug category.
enum HelpMessageMode {
    HMM_DAEMON = 0,
    HMM_GUI = 1,
};

// Every option of the core, in eight groups and the chain selection group, each with its
// description and the default it announces. The debugging entries appear only with -help-debug
// (present with an empty or non-zero value). The defaults of the wallet's fee rate and backup
// count are their values at the time of the call; all other defaults are constants or the main
// and test networks' parameters, whatever network is selected. Changes nothing.
std::string HelpMessage(HelpMessageMode mode);

// The copyright notices, the licence and the credits of the libraries, each paragraph wrapped to
// 79 columns; paragraphs are separated by a blank line and the text ends with one newline.
std::string LicenseInfo();

#endif // ZORVANE_NODE_HELP_TEXT_H
