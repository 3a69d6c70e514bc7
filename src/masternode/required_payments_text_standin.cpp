// A node without the payment store: no height has a payee record yet.
#include "masternode/required_payments_text.h"

std::string GetRequiredPaymentsString(int) { return "Unknown"; }
