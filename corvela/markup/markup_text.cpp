#include "corvela/markup/markup_text.h"

#include "corvela/markup/markup_format.h"

namespace corvela {

std::string ReplaceFirst(const std::string& S, std::string_view OldPattern, std::string_view NewPattern) {
    if (S.empty() || OldPattern.empty()) return S;
    const std::size_t p = S.find(OldPattern);
    if (p == std::string::npos) return S;
    std::string r;
    r.reserve(S.size() + NewPattern.size());
    r.append(S, 0, p);
    r.append(NewPattern);
    r.append(S, p + OldPattern.size());
    return r;
}

std::string StripMarkup(std::string_view S) { return std::string(S); }

bool FindParamValue(std::string_view, std::string_view, std::string&) { return false; }

bool FindParamInfo(std::string_view, std::string_view, std::string& Cls, std::string& Value, std::string& Props) {
    Cls.clear();
    Value.clear();
    Props.clear();
    return false;
}

bool ReplaceParamValue(std::string&, std::string_view, std::string_view) { return false; }

} // namespace corvela
