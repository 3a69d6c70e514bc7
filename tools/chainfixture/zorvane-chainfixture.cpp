// zorvane-chainfixture: makes the regtest chain fixture and finds nonces (see tool_commands.h).
#include "chainfixture/tool_commands.h"

#include "chainparams/chainparams.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "util/base_chain_params.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    SelectParams(CBaseChainParams::REGTEST);
    ECC_Start();
    int status = 0;
    {
        // The inner block destroys the handle before ECC_Stop runs, so the two are released in the
        // reverse order of their set-up; status is declared outside so that it outlives the block.
        ECCVerifyHandle verify;
        status = chainfixture::RunChainFixtureTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    }
    ECC_Stop();
    return status;
}
