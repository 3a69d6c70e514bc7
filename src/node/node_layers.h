// The layers above the common node (wallet, masternodes, governance and their start-up calls),
// installed in the one order both program entries need.
#ifndef ZORVANE_NODE_NODE_LAYERS_H
#define ZORVANE_NODE_NODE_LAYERS_H

// Installs every layer and start-up hook. Called once per process, by an entry, before the
// command line is read and before anything starts.
void InstallNodeLayers();

#endif // ZORVANE_NODE_NODE_LAYERS_H
