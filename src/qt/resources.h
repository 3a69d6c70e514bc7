// The compiled-in images and style sheet live in this static library: a program or test that
// uses them registers them once, before the first use.
#ifndef ZORVANE_QT_RESOURCES_H
#define ZORVANE_QT_RESOURCES_H

void InitZorvaneResources();

#endif // ZORVANE_QT_RESOURCES_H
