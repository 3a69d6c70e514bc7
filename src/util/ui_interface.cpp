/*
 * Provides the single definition behind the header's extern declaration.
 */
#include "util/ui_interface.h"

CClientUIInterface uiInterface;
