// The data-directory chooser's form is generated with this library, so that its header exists
// for the chooser and its checks.
#include "ui_intro.h"
