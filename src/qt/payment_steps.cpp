#include "qt/payment_steps.h"

namespace PaymentSteps {

void parseCommandLine(int argc, char* argv[])
{
    (void)argc;
    (void)argv;
}

bool handOverToRunningInstance()
{
    return false;
}

void startServer(QObject* app)
{
    (void)app;
}

void connectWindow(FerroxGUI* window, OptionsModel* optionsModel)
{
    (void)window;
    (void)optionsModel;
}

} // namespace PaymentSteps
