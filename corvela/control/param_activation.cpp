// Param activation.
//
//   1. The commit path and the param's name
//   2. The stages of a click: click, menu, the class's editor, list
//   3. Menu items, preparing, closing
#include "corvela/control/param_activation.h"

#include "corvela/editors/editor_registry.h"
#include "corvela/markup/markup_format.h"
#include "corvela/markup/markup_text.h"
#include "platform/forms/application.h"
#include "platform/text/encoding.h"
#include "platform/text/strings.h"
#include "platform/text/translate.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <unordered_map>

namespace corvela {

const char* const kHandlerFailed = QT_TRANSLATE_NOOP("corvela", "An event handler failed.");

// ---------------------------------------------------------------------------------------
// 1. The commit path and the param's name
// ---------------------------------------------------------------------------------------

namespace {

// The host's say on a change that is about to land.
bool Allowed(TParamSite& site, const std::string& href, const std::string& oldValue,
             const std::string& newValue) {
    bool allow = true;
    site.Changing(href, oldValue, newValue, allow);
    return allow;
}

// The value into the param href of the caption as it stands now: the host's handlers that
// ran since the caption was first read may have written other params or the text, and that
// stays. False, writing nothing, when the item or the param is gone; changed tells whether
// the caption is another one now.
bool WriteIntoCaption(TParamSite& site, const std::string& href, const std::string& value, bool& changed) {
    std::string caption;
    if (!site.ReadCaption(caption)) return false;
    const std::string before = caption;
    if (!ReplaceParamValue(caption, href, value)) return false;
    site.WriteCaption(caption);
    changed = caption != before;
    return true;
}

// The click handler's value, in stored form: the changed event is raised while the item
// still shows the old caption, then the caption changes. No select event on this path.
void CommitClicked(TParamSite& site, const std::string& href, const std::string& oldValue,
                   const std::string& value) {
    if (value == oldValue) return;
    const std::weak_ptr<const void> life = site.Life();
    if (!Allowed(site, href, oldValue, value) || life.expired()) return;
    std::string caption, current;
    if (!site.ReadCaption(caption) || !FindParamValue(caption, href, current)) return;
    site.Changed(href, oldValue, value);
    bool changed = false;
    if (life.expired() || !WriteIntoCaption(site, href, value, changed) || life.expired()) return;
    if (changed) site.Committed(href, oldValue, value);
}

// Every occurrence of from replaced by to, in one left-to-right pass that does not look
// at its own output again.
std::string ReplaceAll(const std::string& s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (true) {
        const std::size_t p = s.find(from, i);
        if (p == std::string::npos) break;
        out.append(s, i, p - i);
        out.append(to);
        i = p + from.size();
    }
    out.append(s, i, std::string::npos);
    return out;
}

} // namespace

std::string EncodeParamValue(const std::string& value) {
    std::string s = ReplaceAll(value, "&", "&amp;");
    s = ReplaceAll(s, "<", "&lt;");
    s = ReplaceAll(s, ">", "&gt;");
    return ReplaceAll(s, "\"", "&quot;");
}

std::string DecodeParamValue(const std::string& value) {
    // "&amp;" goes last, so that an encoded "&quot;" text ("&amp;quot;") comes back as
    // written instead of as a double quote.
    std::string s = ReplaceAll(value, "&lt;", "<");
    s = ReplaceAll(s, "&gt;", ">");
    s = ReplaceAll(s, "&quot;", "\"");
    return ReplaceAll(s, "&amp;", "&");
}

QString encodeParamValue(const QString& value) {
    return QString::fromStdString(EncodeParamValue(value.toStdString()));
}

QString decodeParamValue(const QString& value) {
    return QString::fromStdString(DecodeParamValue(value.toStdString()));
}

bool FindCaptionParam(const std::string& caption, const std::string& href, TCaptionParam& param) {
    TCaptionParam found;
    std::string ignored;
    if (!FindParamValue(caption, href, found.Value)) return false;
    FindParamInfo(caption, href, found.Class, ignored, found.Props);
    param = std::move(found);
    return true;
}

bool SetCaptionParam(std::string& caption, const std::string& href, const std::string& stored) {
    return ReplaceParamValue(caption, href, stored);
}

bool CommitParamValue(TParamSite& site, const std::string& href, const std::string& encoded,
                      TCommitKind kind) {
    std::string caption;
    if (!site.ReadCaption(caption)) return true; // nowhere to write: nothing happens, nothing is reported
    std::string oldValue;
    FindParamValue(caption, href, oldValue);
    std::string after = caption;
    ReplaceParamValue(after, href, encoded);
    // Only a caption that really changes is a change.
    const bool changes = oldValue != encoded && after != caption;
    // Each hook may delete the host: then nothing more happens.
    const std::weak_ptr<const void> life = site.Life();
    if (changes && kind == TCommitKind::User && !Allowed(site, href, oldValue, encoded)) return false;
    if (life.expired()) return true;
    site.Selected(href, encoded);
    bool changed = false;
    if (life.expired() || !WriteIntoCaption(site, href, encoded, changed) || life.expired() || !changes)
        return true;
    // Recorded before the host hears of it, so a throwing handler cannot leave a change in
    // the caption that undo does not know.
    if (kind == TCommitKind::User) site.Committed(href, oldValue, encoded);
    if (!life.expired()) site.Changed(href, oldValue, encoded);
    return true;
}

std::weak_ptr<const void> TParamSite::Forever() {
    static const std::shared_ptr<const void> always = std::make_shared<char>();
    return always;
}

std::string ChangeText(const std::string& caption, const std::string& href, const std::string& newValue) {
    const std::string name = ParamNameOf(caption, href);
    // A name or value of thousands of characters would make an undo menu entry as long.
    constexpr std::size_t kShown = 40;
    return Tr(
        QT_TRANSLATE_NOOP("corvela", "Change %1 to %2"),
        {ShortenText(name.empty() ? href : name, kShown), ShortenText(DecodeParamValue(newValue), kShown)});
}

std::string ParamNameOf(const std::string& caption, const std::string& href) {
    // Put a marker where the value stands and read the plain text in front of it:
    //
    //   <IMG src="idx:1">OS installed : <U><A href="os">Yes</A></U>
    //                    ^------------^ plain text up to the marker, separators trimmed
    static constexpr std::string_view kMarker = "\x01\x02\x01";
    std::string marked = caption;
    if (!ReplaceParamValue(marked, href, kMarker)) return {};
    const std::string plain = StripMarkup(marked);
    std::size_t end = plain.find(kMarker);
    if (end == std::string::npos) return {};
    const std::size_t lineStart = plain.find_last_of("\r\n", end);
    std::size_t begin = lineStart == std::string::npos ? 0 : lineStart + 1;
    const auto separator = [](char c) { return c == ' ' || c == '\t' || c == ':' || c == '=' || c == '-'; };
    while (end > begin && separator(plain[end - 1]))
        --end;
    while (begin < end && (plain[begin] == ' ' || plain[begin] == '\t'))
        ++begin;
    return plain.substr(begin, end - begin);
}

std::vector<std::string> ParamNamesOf(const std::string& caption, const std::vector<std::string>& hrefs,
                                      bool fromPreviousParam) {
    // A marker of its own where each value stands ("\x01" number "\x02"), one plain text for
    // all, then the values back in place: in front of each value stands what ParamNameOf
    // reads in front of its marker. (Values hold no '<', so the plain text around them does
    // not depend on them.) A param whose value ParamNameOf would find elsewhere, or that
    // shares its value with another href, is read on its own.
    const std::size_t n = hrefs.size();
    std::vector<std::string> names(n);
    const std::vector<TParamFacts> facts = FindParamsFacts(caption, hrefs);
    std::vector<std::size_t> same(n, n); // an earlier href equal ignoring case
    std::unordered_map<std::string, std::size_t> firstOf;
    std::vector<std::pair<std::size_t, std::size_t>> regions; // (value offset, href) in caption order
    std::vector<bool> alone(n, false);
    for (std::size_t k = 0; k < n; ++k) {
        const auto [first, isNew] = firstOf.emplace(UpperCase(hrefs[k]), k);
        if (!isNew) same[k] = first->second;
        if (same[k] != n || hrefs[k].empty() || !facts[k].found) continue;
        if (facts[k].plainReplace)
            regions.emplace_back(facts[k].valueAt, k);
        else
            alone[k] = true;
    }
    std::sort(regions.begin(), regions.end());
    std::string text;
    text.reserve(caption.size() + regions.size() * 8);
    std::size_t from = 0;
    std::vector<bool> marked(n, false);
    for (const auto& [at, k] : regions) {
        if (at < from) { // the value another href already stands for
            alone[k] = true;
            continue;
        }
        text.append(caption, from, at - from);
        text.append("\x01" + std::to_string(k) + "\x02");
        from = at + facts[k].value.size();
        marked[k] = true;
    }
    text.append(caption, from, std::string::npos);

    const std::string plain = StripMarkup(text);
    std::string restored;
    restored.reserve(plain.size() + caption.size());
    std::vector<std::size_t> valueAt(n, std::string::npos);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] == '\x01') {
            const std::size_t close = plain.find('\x02', i + 1);
            std::size_t k = n;
            if (close != std::string::npos && close > i + 1 && close - i <= 12 &&
                plain.find_first_not_of("0123456789", i + 1) == close)
                k = std::stoul(plain.substr(i + 1, close - i - 1));
            if (k < n && marked[k] && valueAt[k] == std::string::npos) {
                valueAt[k] = restored.size();
                restored += facts[k].value;
                i = close;
                continue;
            }
        }
        restored.push_back(plain[i]);
    }
    // Where the value in front of each value ends (0: none).
    std::vector<std::size_t> previousEnd(n, 0);
    if (fromPreviousParam) {
        std::vector<std::pair<std::size_t, std::size_t>> order;
        for (std::size_t k = 0; k < n; ++k)
            if (valueAt[k] != std::string::npos) order.emplace_back(valueAt[k], k);
        std::sort(order.begin(), order.end());
        std::size_t end = 0;
        for (const auto& [at, k] : order) {
            previousEnd[k] = end;
            end = at + facts[k].value.size();
        }
    }
    const auto separator = [](char c) { return c == ' ' || c == '\t' || c == ':' || c == '=' || c == '-'; };
    for (std::size_t k = 0; k < n; ++k) {
        if (same[k] != n) {
            names[k] = names[same[k]];
            continue;
        }
        if (alone[k]) {
            names[k] = ParamNameOf(caption, hrefs[k]);
            continue;
        }
        if (valueAt[k] == std::string::npos) continue;
        std::size_t end = valueAt[k];
        // Back to the line's start, or only to the value in front when names start there.
        std::size_t begin = end;
        while (begin > previousEnd[k] && restored[begin - 1] != '\r' && restored[begin - 1] != '\n')
            --begin;
        while (end > begin && separator(restored[end - 1]))
            --end;
        while (begin < end && (restored[begin] == ' ' || restored[begin] == '\t'))
            ++begin;
        names[k] = restored.substr(begin, end - begin);
    }
    return names;
}

// ---------------------------------------------------------------------------------------
// 2. The stages of a click
// ---------------------------------------------------------------------------------------

namespace {
// The values of a menu or list, in a list sorted or not: the decoded props of a param of
// the stage's own class, else what the host's hook gives. False: nothing is to open.
bool FillValues(TStringList& values, bool sorted, bool ownClass, const std::string& props,
                const std::function<void(TStringList&, bool&)>& ask) {
    values.SetSorted(sorted);
    bool doPopup = ownClass;
    if (ownClass)
        values.SetCommaText(DecodeParamValue(props));
    else
        ask(values, doPopup);
    return doPopup;
}

bool Opens(const TEditorClass* cls, TParamOpens what) {
    return cls && cls->Opens == what;
}
} // namespace

TEditorPosition PositionOf(const TEditorClass& editorClass, const TParamPlace& at) {
    const TEditorPlacement& p = editorClass.Placement;
    TEditorPosition pos;
    pos.Left = at.X0 + p.Dx;
    pos.Top = (p.Below ? at.Bottom : at.Top) + p.Dy;
    pos.Width = std::max(p.MinWidth, at.W) + p.ExtraWidth;
    pos.AnchorTop = at.Top;
    return pos;
}

TParamActivation::TParamActivation(TParamSite& site, const TPresenterMaker& makePresenter)
    : site_(site), presenter_(makePresenter(*this)) {}

TParamActivation::~TParamActivation() = default;

void TParamActivation::Activate(const std::string& href, int anchor) {
    const std::weak_ptr<const void> life = site_.Life();
    try {
        Stages(href, anchor);
    } catch (const std::exception& e) {
        // A host handler failed half way: nothing it opened stays up.
        if (!life.expired()) CloseAll();
        ShowError(e.what());
    } catch (...) {
        if (!life.expired()) CloseAll();
        ShowError(Tr(kHandlerFailed));
    }
}

void TParamActivation::Stages(const std::string& href, int anchor) {
    std::string caption, value, clsName, props;
    if (!site_.ReadCaption(caption)) return;
    // The later stages use these, even when the click stage changes the caption.
    FindParamInfo(caption, href, clsName, value, props);
    const std::shared_ptr<const TEditorClass> cls = FindEditorClass(clsName);

    // Each host hook may delete the host: then nothing more happens here.
    const std::weak_ptr<const void> life = site_.Life();
    // Click: the host may change the value itself.
    {
        std::string old;
        FindParamValue(caption, href, old);
        std::string v = old;
        site_.Click(href, v);
        if (life.expired()) return;
        CommitClicked(site_, href, old, v);
        if (life.expired()) return;
    }

    // The item may be gone by now (a handler, or the host while the menu was open): then
    // nothing more opens.
    std::string now;
    if (!site_.ReadCaption(now)) return;
    MenuStage(href, cls.get(), props, value, anchor);
    if (life.expired() || !site_.ReadCaption(now)) return;

    // The editor of the class. A start value the editor cannot show is reported and the
    // editor stays hidden; the later stages of this click do not run.
    if (Opens(cls.get(), TParamOpens::Editor) && !EditorStage(href, *cls, value, anchor)) return;

    ListStage(href, cls.get(), props, anchor);
}

// The prepared value is what later stages of the same click start from, so it is written
// back into value. False when the stages end here (the start value cannot be shown, or the
// host is gone).
bool TParamActivation::EditorStage(const std::string& href, const TEditorClass& cls, std::string& value,
                                   int anchor) {
    const TParamPlace at = site_.PlaceOf(anchor);
    if (!presenter_->BeginEdit(cls, href)) return true;
    const std::weak_ptr<const void> life = site_.Life();
    Prepare(href, value);
    if (life.expired()) return false;
    const std::string start = DecodeParamValue(value);
    QVariant shown;
    try {
        shown = EditorValueOf(cls, start);
    } catch (const std::exception& e) {
        presenter_->AbandonEdit(cls);
        ShowError(e.what());
        return false;
    }
    // Focused before its start value is set. A screen reader handles events after the fact:
    // text and caret events sent before the focus reach it when the editor already holds the
    // focus, and it takes them for a silent move of the focus within the window, so the
    // editor's focus is never announced. Sent after the focus, they are edits of the focused
    // editor; the reader's questions are answered only after this returns, so it hears the
    // start value with the focus.
    presenter_->ShowEditor(cls, PositionOf(cls, at), shown, start, value);
    return !life.expired();
}

void TParamActivation::MenuStage(const std::string& href, const TEditorClass* cls, const std::string& props,
                                 std::string& value, int anchor) {
    TStringList values;
    const std::weak_ptr<const void> life = site_.Life();
    if (!FillValues(values, site_.SortedLists(), Opens(cls, TParamOpens::Menu), props,
                    [&](TStringList& v, bool& doPopup) { site_.PopupValues(href, v, doPopup); }) ||
        life.expired())
        return;
    const TParamPlace at = site_.PlaceOf(anchor);
    presenter_->SetMenuItems(values.Items());
    menuHref_ = href;
    Prepare(href, value);
    if (life.expired()) return;
    // An empty menu would show as a stray sliver: nothing to choose, nothing opens.
    if (values.Items().empty()) return;
    // A host's menu (a param of another class) stands where the built-in one does.
    const std::shared_ptr<const TEditorClass> menu =
        Opens(cls, TParamOpens::Menu) ? nullptr : FindEditorClass("MENU");
    presenter_->ShowMenu(PositionOf(menu ? *menu : *cls, at));
}

void TParamActivation::ListStage(const std::string& href, const TEditorClass* cls, const std::string& props,
                                 int anchor) {
    std::string caption, v;
    if (!site_.ReadCaption(caption)) return;
    FindParamValue(caption, href, v);
    TStringList values;
    const std::weak_ptr<const void> life = site_.Life();
    if (!FillValues(values, site_.SortedLists(), Opens(cls, TParamOpens::List), props,
                    [&](TStringList& v, bool& doPopup) { site_.ListValues(href, v, doPopup); }) ||
        life.expired())
        return;

    const TParamPlace at = site_.PlaceOf(anchor);
    presenter_->SetListItems(href, values.Items());
    Prepare(href, v);
    if (life.expired()) return;
    const std::string start = DecodeParamValue(v);
    const std::vector<std::string>& items = values.Items();
    int index = -1;
    for (std::size_t i = 0; i < items.size() && index < 0; ++i)
        if (CompareText(items[i], start) == 0) index = static_cast<int>(i);
    const std::shared_ptr<const TEditorClass> list =
        Opens(cls, TParamOpens::List) ? nullptr : FindEditorClass("LIST");
    // Sized to its items (and its width fitted to them) as it opens.
    presenter_->ShowList(index, PositionOf(list ? *list : *cls, at));
}

// ---------------------------------------------------------------------------------------
// 3. Menu items, preparing, closing
// ---------------------------------------------------------------------------------------

void TParamSite::MenuItemChosen(TParamActivation& activation, const std::string& caption) {
    activation.MenuItemClick(caption);
}

void TParamActivation::MenuItemChosen(const std::string& item) {
    // Inside the menu's own loop: nothing may leave through it.
    try {
        site_.MenuItemChosen(*this, item);
    } catch (const std::exception& e) {
        ShowError(e.what());
    } catch (...) {
        ShowError(Tr(kHandlerFailed));
    }
}

bool TParamActivation::Commit(const std::string& href, const std::string& value) {
    return CommitParamValue(site_, href, EncodeParamValue(value), TCommitKind::User);
}

bool TParamActivation::CommitStored(const std::string& href, const std::string& stored) {
    return CommitParamValue(site_, href, stored, TCommitKind::User);
}

void TParamActivation::Prepare(const std::string& href, std::string& value) {
    std::string caption;
    if (!site_.ReadCaption(caption)) return;
    site_.Prepare(href, value);
}

void TParamActivation::MenuItemClick(const std::string& caption) {
    // Menus mark their accelerator key with "&"; the value is the caption without it.
    std::string text;
    for (char c : caption)
        if (c != '&') text.push_back(c);
    Commit(menuHref_, text); // refused: the menu closes all the same, nothing changed
}

void TParamActivation::CloseAll() {
    presenter_->CloseAll();
}

bool TParamActivation::AnyOpen() const {
    return presenter_->AnyOpen();
}

} // namespace corvela
