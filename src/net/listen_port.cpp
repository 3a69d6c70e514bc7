#include "net/listen_port.h"

#include "chainparams/chainparams.h"
#include "util/arguments.h"

int GetListenPortSetting()
{
    return static_cast<int>(GetArgInt64("-port", Params().GetDefaultPort()));
}
