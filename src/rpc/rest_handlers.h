// The eight REST path handlers (see rpc/rest.h), each in the HTTP handler form: the request and
// the text after its prefix; true after a success reply, false after an error reply. Exceptions
// of the answer's building escape them; StartREST registers them behind a guard that turns those
// into a 500 reply.
#ifndef ZORVANE_RPC_REST_HANDLERS_H
#define ZORVANE_RPC_REST_HANDLERS_H

#include "rpc/http_request.h"
#include "rpc/rest.h"

#include <univalue.h>

#include <string>

// The success reply in a format other than UNDEF: the bytes as they are (BINARY), as lower-case
// hex and "\n" (HEX), or the bytes taken for JSON text (JSON), with the format's Content-Type.
// Returns true.
bool RESTReply(HTTPRequest* req, RESTResponseFormat rf, const std::string& bytes);
// The compact text of value and "\n" as a JSON reply. Returns true.
bool RESTReplyJSON(HTTPRequest* req, const UniValue& value);
// 404 "output format not found (available: .bin, .hex, .json)". Returns false.
bool RESTUnknownFormat(HTTPRequest* req);

// "/rest/tx/<txid>.<ext>": from the pool, the transaction index or the coins. GetTransaction
// takes its locks; the JSON is built under cs_main.
bool RESTGetTx(HTTPRequest* req, const std::string& strURIPart);
// "/rest/block/<hash>.<ext>" with the transactions in full, and "/rest/block/notxdetails/..."
// with their hashes. cs_main from the lookup through the read and the JSON.
bool RESTGetBlock(HTTPRequest* req, const std::string& strURIPart);
bool RESTGetBlockNoTxDetails(HTTPRequest* req, const std::string& strURIPart);
// "/rest/headers/<count>/<hash>.<ext>": up to count headers along the active chain. cs_main for
// the walk and the reply.
bool RESTGetHeaders(HTTPRequest* req, const std::string& strURIPart);
// "/rest/chaininfo.json", "/rest/mempool/info.json", "/rest/mempool/contents.json". The builders
// take their locks.
bool RESTGetChainInfo(HTTPRequest* req, const std::string& strURIPart);
bool RESTGetMempoolInfo(HTTPRequest* req, const std::string& strURIPart);
bool RESTGetMempoolContents(HTTPRequest* req, const std::string& strURIPart);
// "/rest/getutxos[/checkmempool]/<txid>-<n>....<ext>", or a binary or hex body. cs_main, then
// mempool.cs, for the lookup.
bool RESTGetUTXOs(HTTPRequest* req, const std::string& strURIPart);

#endif // ZORVANE_RPC_REST_HANDLERS_H
