// Markup text utilities: plain-text form of a caption, and the param (anchor) lookups and
// rewrite. Every function walks the caption once with offsets into a string_view; the
// lookups' "search on in what is left" loops only ever move forward, so a 100,000-character
// caption costs one pass, not one pass per anchor.
#include "corvela/markup/markup_text.h"

#include "corvela/markup/markup_format.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvela {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::string_view kHrefOpener = "HREF=\"";
constexpr std::string_view kPropsOpener = "PROPS=\"";
constexpr std::string_view kClassOpener = "CLASS=\"";

// Exact-case search that stays linear for long needles too. A param value can be long and
// self-similar (">>>>..."), where a naive search is quadratic; short needles go to find().
std::size_t FindExact(std::string_view hay, std::string_view needle, std::size_t from = 0) {
    if (needle.empty() || from > hay.size()) return npos;
    if (needle.size() <= 32) return hay.find(needle, from);
    // Knuth-Morris-Pratt: fail[k] = length of the longest proper border of needle[0..k].
    std::vector<std::size_t> fail(needle.size(), 0);
    for (std::size_t k = 1, b = 0; k < needle.size(); ++k) {
        while (b > 0 && needle[k] != needle[b])
            b = fail[b - 1];
        if (needle[k] == needle[b]) ++b;
        fail[k] = b;
    }
    for (std::size_t i = from, m = 0; i < hay.size(); ++i) {
        while (m > 0 && hay[i] != needle[m])
            m = fail[m - 1];
        if (hay[i] == needle[m]) ++m;
        if (m == needle.size()) return i + 1 - m;
    }
    return npos;
}

// The value of an attribute inside one tag's text: from its opener (any case) to the next
// double quote; empty when the opener or the closing quote is missing.
std::string_view AttributeValue(std::string_view tag, std::string_view upperOpener) {
    const std::size_t at = FindUpperNeedle(tag, upperOpener);
    if (at == npos) return {};
    const std::size_t begin = at + upperOpener.size();
    const std::size_t end = tag.find('"', begin);
    if (end == npos) return {};
    return tag.substr(begin, end - begin);
}

struct ParamValueMatch {
    std::size_t opener = npos; // offset of the matched href opener
    std::string_view value;    // the stored value, a view into the caption
};

// The value lookup, shared by FindParamValue and ReplaceParamValue so that both agree on
// which href matched.
//
//   ... <A href="mm" class="LIST">IBM</A> ...
//          ^opener ^quote         ^gt ^lt
//
// An href that does not match sends the search on just after its opener. A missing quote,
// '>' or '<' means the same text is missing for every later href too, so nothing further
// can match: stop there instead of rescanning the tail once per remaining href.
ParamValueMatch MatchParamValue(std::string_view s, std::string_view href) {
    std::size_t pos = 0;
    for (;;) {
        const std::size_t opener = FindUpperNeedle(s, kHrefOpener, pos);
        if (opener == npos) return {};
        pos = opener + kHrefOpener.size();
        const std::size_t quote = s.find('"', pos);
        if (quote == npos) return {};
        if (!SameText(s.substr(pos, quote - pos), href)) continue;
        const std::size_t gt = s.find('>', quote + 1);
        if (gt == npos) return {};
        const std::size_t lt = s.find('<', gt + 1);
        if (lt == npos) return {};
        return {opener, s.substr(gt + 1, lt - gt - 1)};
    }
}

} // namespace

std::string ReplaceFirst(const std::string& S, std::string_view OldPattern, std::string_view NewPattern) {
    const std::size_t p = FindExact(S, OldPattern);
    if (p == npos) return S;
    std::string r;
    r.reserve(S.size() - OldPattern.size() + NewPattern.size());
    r.append(S, 0, p);
    r.append(NewPattern);
    r.append(S, p + OldPattern.size());
    return r;
}

std::string StripMarkup(std::string_view S) {
    // Line breaks first. The four break tags cannot overlap one another and what replaces
    // them holds no '<' or '>', so replacing them all in one left-to-right pass gives what
    // replacing the first occurrence again and again would give.
    std::string broken;
    broken.reserve(S.size());
    for (std::size_t i = 0; i < S.size();) {
        const std::size_t lt = S.find('<', i);
        if (lt == npos) {
            broken.append(S.substr(i));
            break;
        }
        broken.append(S.substr(i, lt - i));
        const std::string_view tag = S.substr(lt, 4);
        if (tag == "<br>")
            broken.append("\r\n");
        else if (tag == "<BR>" || tag == "<hr>" || tag == "<HR>")
            broken.push_back('\r');
        else {
            broken.push_back('<');
            i = lt + 1;
            continue;
        }
        i = lt + 4;
    }

    // Then every other tag goes. This must run on the text with breaks replaced: "<B<br>x>"
    // is one tag once its break has become plain text.
    const std::string_view b = broken;
    std::string r;
    r.reserve(b.size());
    for (std::size_t i = 0;;) {
        const std::size_t lt = b.find('<', i);
        if (lt == npos) {
            r.append(b.substr(i));
            break;
        }
        r.append(b.substr(i, lt - i));
        const std::size_t gt = b.find('>', lt + 1);
        if (gt == npos) break; // an unterminated tag ends the text, as in the renderer
        i = gt + 1;
    }
    return r;
}

bool FindParamValue(std::string_view S, std::string_view Href, std::string& Value) {
    const ParamValueMatch m = MatchParamValue(S, Href);
    if (m.opener == npos) return false;
    Value.assign(m.value);
    return true;
}

bool FindParamInfo(std::string_view S, std::string_view Href, std::string& Cls, std::string& Value,
                   std::string& Props) {
    Cls.clear();
    Value.clear();
    Props.clear();
    std::size_t pos = 0;
    for (;;) {
        const std::size_t a = FindUpperNeedle(S, "<A", pos);
        if (a == npos) return false;
        // Skip "<a" and the character after it (the blank before the first attribute).
        pos = std::min(a + 3, S.size());
        const std::size_t gt = S.find('>', pos);
        // Without a '>' here no later "<a" has one either.
        if (gt == npos) return false;
        const std::string_view tag = S.substr(pos, gt + 1 - pos);
        pos = gt + 1;
        if (!SameText(AttributeValue(tag, kHrefOpener), Href)) continue;
        const std::size_t close = S.find("</", pos);
        // The same holds for "</": a later matching anchor would not find one either.
        if (close == npos) return false;
        Value.assign(S.substr(pos, close - pos));
        Cls = UpperCase(AttributeValue(tag, kClassOpener));
        Props.assign(AttributeValue(tag, kPropsOpener));
        return true;
    }
}

bool ReplaceParamValue(std::string& S, std::string_view Href, std::string_view NewValue) {
    const ParamValueMatch m = MatchParamValue(S, Href);
    if (m.opener == npos) return false;
    // Search from the matched href on, so an earlier anchor with the same value stays as it
    // is. The value must be closed by the anchor's end tag, "</A" in either case; a param
    // whose value cannot be rewritten that way reports false rather than a change not made.
    std::string oldPattern;
    oldPattern.reserve(m.value.size() + 3);
    oldPattern.append(">").append(m.value).append("</");
    std::size_t at = FindExact(S, oldPattern, m.opener);
    while (at != npos) {
        const std::size_t a = at + oldPattern.size();
        if (a < S.size() && (S[a] == 'A' || S[a] == 'a')) break;
        at = FindExact(S, oldPattern, at + 1);
    }
    if (at == npos) return false;
    std::string newPattern;
    newPattern.reserve(NewValue.size() + 3);
    newPattern.append(">").append(NewValue).append("</");
    S.replace(at, oldPattern.size(), newPattern);
    return true;
}

TParamIndex::TParamIndex(std::string_view S, const std::unordered_set<std::string>* only) {
    // The single lookups visit the same openers and tags in the same order whatever href
    // they look for, and stop at the first that matches: walk them once and give each href
    // the first that matches it. An href that a single lookup would stop on without a
    // result is settled too, as not found.
    const std::size_t wanted = only ? only->size() : npos;
    auto wants = [&](const std::string& key) { return !only || only->count(key) > 0; };

    // FindParamValue (MatchParamValue's walk).
    {
        std::unordered_set<std::string> settled;
        std::size_t pos = 0;
        while (settled.size() < wanted) {
            const std::size_t opener = FindUpperNeedle(S, kHrefOpener, pos);
            if (opener == npos) break;
            pos = opener + kHrefOpener.size();
            const std::size_t quote = S.find('"', pos);
            if (quote == npos) break;
            std::string key = UpperCase(S.substr(pos, quote - pos));
            if (!wants(key) || !settled.insert(key).second) continue;
            const std::size_t gt = S.find('>', quote + 1);
            const std::size_t lt = gt == npos ? npos : S.find('<', gt + 1);
            if (lt == npos) continue; // not found for this href; the others go on
            TParamFacts& f = facts_[std::move(key)];
            f.found = true;
            f.value.assign(S.substr(gt + 1, lt - gt - 1));
            f.valueAt = gt + 1;
            f.plainReplace = S.find('>', opener) == gt && S.size() - lt >= 3 && S[lt + 1] == '/' &&
                             (S[lt + 2] == 'A' || S[lt + 2] == 'a');
        }
    }
    // FindParamInfo.
    {
        std::unordered_set<std::string> settled;
        std::size_t pos = 0;
        while (settled.size() < wanted) {
            const std::size_t a = FindUpperNeedle(S, "<A", pos);
            if (a == npos) break;
            pos = std::min(a + 3, S.size());
            const std::size_t gt = S.find('>', pos);
            if (gt == npos) break;
            const std::string_view tag = S.substr(pos, gt + 1 - pos);
            pos = gt + 1;
            std::string key = UpperCase(AttributeValue(tag, kHrefOpener));
            if (!wants(key) || !settled.insert(key).second) continue;
            const std::size_t close = S.find("</", pos);
            if (close == npos) break; // nor for any later anchor
            TParamFacts& f = facts_[std::move(key)];
            f.infoFound = true;
            f.infoValue.assign(S.substr(pos, close - pos));
            f.cls = UpperCase(AttributeValue(tag, kClassOpener));
            f.props.assign(AttributeValue(tag, kPropsOpener));
        }
    }
    bytes_ = sizeof(*this) + facts_.bucket_count() * sizeof(void*);
    for (const auto& [key, f] : facts_)
        bytes_ += sizeof(std::pair<const std::string, TParamFacts>) + 2 * sizeof(void*) + key.capacity() +
                  f.value.capacity() + f.cls.capacity() + f.infoValue.capacity() + f.props.capacity();
}

const TParamFacts* TParamIndex::Find(std::string_view Href) const {
    const auto f = facts_.find(UpperCase(Href));
    return f == facts_.end() ? nullptr : &f->second;
}

std::vector<TParamFacts> FindParamsFacts(std::string_view S, const std::vector<std::string>& Hrefs) {
    std::unordered_set<std::string> wanted;
    for (const std::string& h : Hrefs)
        wanted.insert(UpperCase(h));
    const TParamIndex index(S, &wanted);
    std::vector<TParamFacts> facts(Hrefs.size());
    for (std::size_t k = 0; k < Hrefs.size(); ++k)
        if (const TParamFacts* f = index.Find(Hrefs[k])) facts[k] = *f;
    return facts;
}

} // namespace corvela
