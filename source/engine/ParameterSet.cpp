/*
 * Builds each person's parameter IDs on demand from the shared rows.
 */
#include "ParameterSet.h"

namespace velloran::ParameterSet
{

static std::string withPersonPrefix (int person, std::string_view text)
{
    std::string result ("P");
    // Without zero padding: person 5 gives P5_, not P05_.
    result += std::to_string (person);
    result += '_';
    result += text;
    return result;
}

std::string personId (int person, PersonParameter which)
{
    return withPersonPrefix (person, row (which).id);
}

} // namespace velloran::ParameterSet
