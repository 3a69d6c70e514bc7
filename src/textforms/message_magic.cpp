/*
 * Defines the prefix that GetMessageHash writes ahead of the message text.
 */
#include "textforms/message_magic.h"

const std::string strMessageMagic = "Zorvane Signed Message:\n";
