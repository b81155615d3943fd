// String functions that read and rewrite params (anchors) inside a caption. They scan
// for a few fixed texts rather than parse tags the way the renderer does.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvela {

// S with the first occurrence of OldPattern (exact case) replaced by NewPattern.
std::string ReplaceFirst(const std::string& S, std::string_view OldPattern, std::string_view NewPattern);

// The caption as plain text: "<br>" becomes CR LF, "<BR>", "<hr>" and "<HR>" a CR, other
// tags are removed, and an unterminated tag ends the text.
std::string StripMarkup(std::string_view S);

// The stored value of the param Href (compared ignoring ASCII case): the text after the
// '>' that follows the href's closing quote, up to the next '<'. Value is written only
// when the param is found.
bool FindParamValue(std::string_view S, std::string_view Href, std::string& Value);

// Value, class (upper-cased) and props of the param Href. The outputs are cleared first.
bool FindParamInfo(std::string_view S, std::string_view Href, std::string& Cls, std::string& Value,
                   std::string& Props);

// Replaces the stored value of the param Href by NewValue (written as given). S changes
// only when the result is true.
bool ReplaceParamValue(std::string& S, std::string_view Href, std::string_view NewValue);

// What FindParamValue and FindParamInfo give for each of Hrefs, with one pass over S for
// all of them (reading a caption's params one by one scans it once per param).
struct TParamFacts {
    bool found = false;                            // FindParamValue's result
    std::string value;                             // and its value
    std::size_t valueAt = std::string_view::npos; // where that value starts in S
    // The value is closed right away by the anchor's end tag, with no '>' between the href
    // and it: what ReplaceParamValue rewrites is exactly [valueAt, valueAt + value.size()).
    bool plainReplace = false;
    bool infoFound = false; // FindParamInfo's result, with its class, value and props
    std::string cls, infoValue, props;
};
std::vector<TParamFacts> FindParamsFacts(std::string_view S, const std::vector<std::string>& Hrefs);

// What the lookups give for every href of S (or, with only, for the upper-cased hrefs in it),
// found in one pass: each lookup afterwards costs no scan of S.
class TParamIndex {
  public:
    explicit TParamIndex(std::string_view S, const std::unordered_set<std::string>* only = nullptr);
    // The facts of Href (compared ignoring ASCII case); null when neither lookup finds it.
    const TParamFacts* Find(std::string_view Href) const;
    std::size_t Bytes() const { return bytes_; }

  private:
    std::unordered_map<std::string, TParamFacts> facts_; // by upper-case href
    std::size_t bytes_ = 0;
};

} // namespace corvela
