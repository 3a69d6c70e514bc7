// The one application object of the graphical benchmarks, made on first use for the whole run,
// off screen unless a display is set, with the compiled-in resources and the regtest network.
#ifndef ZORVANE_BENCH_GUI_APPLICATION_H
#define ZORVANE_BENCH_GUI_APPLICATION_H

#include "chainparams/chainparams.h"
#include "qt/resources.h"

#include <QApplication>

inline void EnsureGuiApplication()
{
    if (QCoreApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "zorvane-bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics may be gone before ours.
    new QApplication(argc, argv);
    InitZorvaneResources();
    SelectParams("regtest");
}

#endif // ZORVANE_BENCH_GUI_APPLICATION_H
