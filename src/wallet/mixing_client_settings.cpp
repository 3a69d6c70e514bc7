/*
 * Defines the one shared settings object, starting at its in-class defaults.
 */
#include "wallet/mixing_client_settings.h"

CMixingClientSettings mixingClientSettings;
