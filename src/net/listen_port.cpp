/*
 * Reads the port option, with the selected chain's default as fallback.
 */
#include "net/listen_port.h"

#include "chainparams/chainparams.h"
#include "util/port_option.h"

uint16_t GetListenPortSetting()
{
    return GetPortOption("-port", static_cast<uint16_t>(Params().GetDefaultPort()));
}
