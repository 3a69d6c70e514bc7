// Which RPC parameters travel as JSON values. Parameters arrive as text, one string each; a
// parameter whose (method, zero-based position) pair is in the fixed table is parsed as JSON
// (numbers, booleans, arrays, objects, null), every other one is sent as the string it is. The
// command-line client and the graphical console convert with the same table.
//
// The table is a constant built before main; it may be read from any thread without a lock.
#ifndef ZORVANE_TOOLS_RPC_CONVERSION_H
#define ZORVANE_TOOLS_RPC_CONVERSION_H

#include <set>
#include <string>
#include <utility>
#include <vector>

class UniValue;

// One row of the table: a method name as typed (case matters) and a parameter position.
struct CRpcJsonParam {
    const char* methodName;
    int paramIdx;
};

// The pairs of the table, ordered by method name, then position.
class CRpcJsonParamSet
{
public:
    CRpcJsonParamSet();
    // Whether the parameter at position idx of method is sent as JSON.
    bool Contains(const std::string& method, int idx) const;
    size_t Size() const { return members.size(); }

private:
    std::set<std::pair<std::string, int>> members;
};

// The rows in table order.
const std::vector<CRpcJsonParam>& GetRpcJsonParams();
// The set of every row.
const CRpcJsonParamSet& GetRpcJsonParamSet();

// The one JSON value the text spells (a bare number, true, "quoted", null, [..], {..}). Throws
// std::runtime_error "Error parsing JSON:" + text when the text is not exactly one JSON value.
UniValue ParseJsonParameter(const std::string& strVal);

// The request's parameter array: one element per string, in order; JSON where the table says
// so, else the string unchanged. The first failing ParseJsonParameter propagates.
UniValue ConvertRpcParameters(const std::string& strMethod, const std::vector<std::string>& strParams);

#endif // ZORVANE_TOOLS_RPC_CONVERSION_H
