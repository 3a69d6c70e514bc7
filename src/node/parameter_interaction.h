// The options that follow from other options. Before the start-up sequence reads any option, the
// value that counts of an option the user left unset is filled in from the options that imply it
// (a soft set), and a few groups are overwritten (a force set); every change is logged. The lists
// of values given (GetArgValues) keep what the user gave.
#ifndef ZORVANE_NODE_PARAMETER_INTERACTION_H
#define ZORVANE_NODE_PARAMETER_INTERACTION_H

// Applies the fifteen rules in their order, each log line beginning with
// "InitParameterInteraction: parameter interaction: ". Reports nothing to the user. Call before
// other threads read options.
void InitParameterInteraction();

#endif // ZORVANE_NODE_PARAMETER_INTERACTION_H
