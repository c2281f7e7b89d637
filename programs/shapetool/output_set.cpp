/*
 * Finds which output names a run would replace: kinds_of looks at each name once, taken picks
 * names by those kinds, and none_taken joins the two and reports what they find.
 */
#include "output_set.h"

#include "shapetool.h"

namespace cli {

std::vector<host::OutputKind> kinds_of(const std::vector<std::string>& names) {
    std::vector<host::OutputKind> kinds;
    kinds.reserve(names.size());
    for (const std::string& name : names) kinds.push_back(host::output_kind(name.c_str()));
    return kinds;
}

std::vector<std::string> taken(const std::vector<std::string>& names, const std::vector<host::OutputKind>& kinds) {
    std::vector<std::string> found;
    // kinds must run parallel to names, one entry for each, since kinds[i] is read unchecked.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (kinds[i] == host::OutputKind::kTaken) found.push_back(names[i]);
    return found;
}

bool none_taken(const std::vector<std::string>& names) {
    const std::vector<std::string> there = taken(names, kinds_of(names));
    for (const std::string& p : there) tool::say(p, "already exists (--force replaces it)");
    return there.empty();
}

}  // namespace cli
