// The text every signed message is prefixed with before hashing, so that a message signature can
// never pass for a signature of a transaction or of any other record.
#ifndef ZORVANE_TEXTFORMS_MESSAGE_MAGIC_H
#define ZORVANE_TEXTFORMS_MESSAGE_MAGIC_H

#include <string>

// "Zorvane Signed Message:\n". Read only after static initialisation.
extern const std::string strMessageMagic;

#endif // ZORVANE_TEXTFORMS_MESSAGE_MAGIC_H
