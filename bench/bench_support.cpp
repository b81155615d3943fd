/*
 * Builds the captions the speed programs measure, turns them into HTML and plain text, and paints
 * a caption in three ways. A Scene converts its caption once in the constructor and sizes one
 * image for the tallest of the three layouts, so Run repeats only parsing, layout and painting.
 * Generated captions and cold variants draw from a small local generator started from a seed,
 * which makes the text repeatable. One tag reader serves both the HTML conversion and the fallback
 * stripping. Painting and hit testing take the caption's place from the same function, so they
 * agree on where it lies.
 */
#include "bench/bench_support.h"

#include "corvela/markup/markup_format.h"
#include "corvela/markup/markup_text.h"
#include "corvela/markup/render.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/qtcanvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace corvela::bench {

// ---------------------------------------------------------------------------------------
// Captions
// ---------------------------------------------------------------------------------------

namespace {

// The demo tree's nodes, in tree order (the last three anchors close with a lower-case u).
const char* const kDemoCaptions[] = {
    R"(<B>Computer supplies</B>)",
    R"(Case : <U><A href="case">Desktop</A></U>)",
    R"(CPU : <U><A href="cpu">Pentium 750</A></U>)",
    R"(Keyboard : <U><A href="keyb">Cherry</A></U>)",
    R"(Brand : <U><A href="mm" class="LIST" props="Compaq,Dell,IBM ">IBM</A></u>)",
    R"(<B>Software</B>)",
    R"(<IMG src="idx:1">OS installed : <U><A href="os">Yes</A></U>)",
    R"(<B>Customer</B>)",
    R"(Customer name : <U><A href="name">?</A></U>)",
    R"(Order date : <U><A href="date" class="DATE">17/07/2001</A></u>)",
    R"(Number of users : <U><A href="drivers" class="SPIN">1</A></u>)",
};

// Draws index this table by position and use its size as their bound, so adding, removing or
// reordering a word changes the generated captions and makes their timings incomparable with
// earlier ones. GenerateCaption's spare capacity also counts on the longest word having 8 letters.
const char* const kWords[] = {
    "order",  "desktop",  "keyboard", "monitor", "cable",    "a",        "the",     "of",    "with",
    "price",  "delivery", "to",       "network", "memory",   "printer",  "in",      "and",   "disk",
    "user",   "license",  "office",   "is",      "for",      "customer", "service", "date",  "on",
    "supply", "mouse",    "screen",   "model",   "warranty", "it",       "backup",  "spare", "quantity",
};

// A small linear congruential generator: the same numbers on every machine and library.
struct Lcg {
    // Unsigned on purpose: the product and sum wrap modulo 2^32, which is the generator's modulus.
    std::uint32_t state;
    // Returns 0 to bound - 1 and advances the state; bound must not be zero. For seed 400 the
    // first state is 1679714223, shifted right it is 6561383, and with bound 100 the draw is 83,
    // so gen400 opens with a FONT element.
    unsigned Next(unsigned bound) {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly (the lowest one merely alternates), so
        // the bottom 8 are dropped before the remainder is taken.
        return (state >> 8) % bound;
    }
};

// Puts blanks between the words but none before the first or after the last, so words sit tight
// against the tags around them and the caller decides on the blank between pieces.
void AppendWords(std::string& out, Lcg& rng, unsigned count) {
    constexpr unsigned kWordCount = sizeof(kWords) / sizeof(kWords[0]);
    for (unsigned i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        out += kWords[rng.Next(kWordCount)];
    }
}

} // namespace

// The length is a lower bound: whole pieces are added until it is reached, so no tag is ever cut.
// The longest piece is a blank and a FONT element with three 8-letter words, 1 + 20 + 26 + 7 = 54
// characters, so the result overshoots by at most 53 and fits the 64 spare ones. A length of 0
// gives an empty string.
std::string GenerateCaption(std::size_t length, unsigned seed) {
    Lcg rng{seed};
    std::string out;
    out.reserve(length + 64);
    unsigned anchor = 0;
    while (out.size() < length) {
        if (!out.empty()) out += ' ';
        // The limits below split the pieces into 50% plain words and 12% each of bold, italic and
        // coloured text, leaving 14% for anchors. The order and number of draws are part of the
        // result: one extra draw changes all the text after it.
        const unsigned kind = rng.Next(100);
        if (kind < 50) {
            AppendWords(out, rng, 1 + rng.Next(4));
        } else if (kind < 62) {
            out += "<B>";
            AppendWords(out, rng, 1 + rng.Next(3));
            out += "</B>";
        } else if (kind < 74) {
            out += "<I>";
            AppendWords(out, rng, 1 + rng.Next(3));
            out += "</I>";
        } else if (kind < 86) {
            out += R"(<FONT COLOR="clRed">)";
            AppendWords(out, rng, 1 + rng.Next(3));
            out += "</FONT>";
        } else {
            // The counter gives each anchor its own href (p1, p2 and so on). About half of them
            // show a number up to 9999, the others a single word.
            out += R"(<A href="p)" + std::to_string(++anchor) + R"(">)";
            if (rng.Next(2) == 0)
                out += std::to_string(rng.Next(10000));
            else
                AppendWords(out, rng, 1);
            out += "</A>";
        }
    }
    return out;
}

// Built on the first call and never changed afterwards, so references and pointers into the list
// stay valid until the program ends. The generated captions use their length as the seed, which
// fixes their text.
const std::vector<Caption>& Captions() {
    static const std::vector<Caption> captions = [] {
        std::vector<Caption> list;
        int index = 0;
        for (const char* markup : kDemoCaptions)
            list.push_back({"demo" + std::to_string(index++), markup, false});
        list.push_back({"gen400", GenerateCaption(400, 400), true});
        list.push_back({"gen20k", GenerateCaption(20000, 20000), true});
        list.push_back({"gen100k", GenerateCaption(100000, 100000), true});
        return list;
    }();
    return captions;
}

// Linear search by exact id. The pointer leads into the static list, so the caller must not free
// it; an unknown id gives null.
const Caption* FindCaption(std::string_view id) {
    for (const Caption& c : Captions())
        if (c.Id == id) return &c;
    return nullptr;
}

// Built once, like the demo list. Where the third field names a font, the markup is wrapped in a
// FONT with the same face; change both together, or the two ways of painting would be compared in
// different fonts.
const std::vector<ScriptCaption>& ScriptCaptions() {
    // A customer's order, a few sentences each, its name and quantity params as the demo's.
    static const std::vector<ScriptCaption> captions = {
        {"latin",
         "Customer order : <U><A href=\"name\">John Smith</A></U>. Delivery to the warehouse on Friday, "
         "payment on receipt. Quantity : <U><A href=\"qty\" class=\"SPIN\">12</A></U> pieces. "
         "Before dispatch check the address and the phone number.",
         ""},
        {"cyrillic",
         "Заказ клиента : <U><A href=\"name\">Иван Петров</A></U>. Доставка на склад в пятницу, "
         "оплата при получении. Количество : <U><A href=\"qty\" class=\"SPIN\">12</A></U> шт. "
         "Перед отправкой проверьте адрес и номер телефона.",
         ""},
        {"greek",
         "Παραγγελία πελάτη : <U><A href=\"name\">Γιώργος Παπαδόπουλος</A></U>. Η παράδοση γίνεται "
         "την Παρασκευή στην αποθήκη, η πληρωμή με την παραλαβή. Ποσότητα : "
         "<U><A href=\"qty\" class=\"SPIN\">12</A></U> τεμάχια. Ελέγξτε τη διεύθυνση πριν από την αποστολή.",
         ""},
        {"hebrew",
         "<FONT face=\"Noto Sans Hebrew\">הזמנה של הלקוח : <U><A href=\"name\">דוד כהן</A></U>. "
         "המשלוח יגיע למחסן ביום שישי, התשלום במסירה. כמות : "
         "<U><A href=\"qty\" class=\"SPIN\">12</A></U> יחידות. נא לבדוק את הכתובת ואת מספר הטלפון לפני "
         "המשלוח.</FONT>",
         "Noto Sans Hebrew"},
        {"arabic",
         "<FONT face=\"Noto Sans Arabic\">طلب العميل : <U><A href=\"name\">أحمد علي</A></U>. "
         "يصل الشحن إلى المستودع يوم الجمعة، والدفع عند الاستلام. الكمية : "
         "<U><A href=\"qty\" class=\"SPIN\">12</A></U> قطعة. يرجى التحقق من العنوان ورقم الهاتف قبل "
         "الشحن.</FONT>",
         "Noto Sans Arabic"},
        {"vietnamese",
         "Đơn hàng của khách : <U><A href=\"name\">Nguyễn Văn An</A></U>. Hàng sẽ được giao đến kho "
         "vào thứ Sáu, thanh toán khi nhận hàng. Số lượng : <U><A href=\"qty\" class=\"SPIN\">12</A></U> "
         "chiếc. Vui lòng kiểm tra địa chỉ và số điện thoại trước khi gửi.",
         ""},
        // Han in a real CJK font (Debian's fonts-droid-fallback); both ways use it.
        {"cjk",
         "<FONT face=\"Droid Sans Fallback\">客户订单 : <U><A href=\"name\">王小明</A></U>。货物将于星期五送到仓库，货到付款。数量 : "
         "<U><A href=\"qty\" class=\"SPIN\">12</A></U> 件。发货前请确认地址和电话号码。</FONT>",
         "Droid Sans Fallback"},
        // Japanese written in kana, words parted by blanks as a caption would be.
        {"japanese",
         "<FONT face=\"Droid Sans Fallback\">おきゃくさまの ちゅうもん : <U><A href=\"name\">やまだ たろう</A></U>。"
         "きんようびに そうこへ おとどけします、 しはらいは うけとりの ときに。 すうりょう : "
         "<U><A href=\"qty\" class=\"SPIN\">12</A></U> こ。 はっそうの まえに じゅうしょと "
         "でんわばんごうを おたしかめ ください。</FONT>",
         "Droid Sans Fallback"},
        {"thai",
         "<FONT face=\"Noto Sans Thai\">คำสั่งซื้อของลูกค้า : <U><A href=\"name\">สมชาย ใจดี</A></U>. "
         "จัดส่งถึงคลังสินค้า ในวันศุกร์ ชำระเงิน เมื่อรับสินค้า. จำนวน : "
         "<U><A href=\"qty\" class=\"SPIN\">12</A></U> ชิ้น. โปรดตรวจสอบ ที่อยู่ และหมายเลขโทรศัพท์ "
         "ก่อนจัดส่ง.</FONT>",
         "Noto Sans Thai"},
        {"devanagari",
         "<FONT face=\"Noto Sans Devanagari\">ग्राहक का ऑर्डर : <U><A href=\"name\">राहुल शर्मा</A></U>. "
         "डिलीवरी शुक्रवार को गोदाम में होगी, भुगतान प्राप्ति पर. मात्रा : "
         "<U><A href=\"qty\" class=\"SPIN\">12</A></U> नग. भेजने से पहले पता और फ़ोन नंबर जाँच लें.</FONT>",
         "Noto Sans Devanagari"},
        {"bengali",
         "<FONT face=\"Noto Sans Bengali\">গ্রাহকের অর্ডার : <U><A href=\"name\">রহিম উদ্দিন</A></U>. "
         "শুক্রবার গুদামে ডেলিভারি হবে, পণ্য পেয়ে মূল্য পরিশোধ. পরিমাণ : "
         "<U><A href=\"qty\" class=\"SPIN\">12</A></U> টি. পাঠানোর আগে ঠিকানা ও ফোন নম্বর যাচাই করুন.</FONT>",
         "Noto Sans Bengali"},
        {"armenian",
         "<FONT face=\"Noto Sans Armenian\">Հաճախորդի պատվեր : <U><A href=\"name\">Արամ Պետրոսյան</A></U>. "
         "Առաքումը պահեստ ուրբաթ օրը, վճարումը ստանալիս. Քանակ : "
         "<U><A href=\"qty\" class=\"SPIN\">12</A></U> հատ. Ուղարկելուց առաջ ստուգեք հասցեն և "
         "հեռախոսահամարը.</FONT>",
         "Noto Sans Armenian"},
        {"georgian",
         "<FONT face=\"Noto Sans Georgian\">კლიენტის შეკვეთა : <U><A href=\"name\">გიორგი ბერიძე</A></U>. "
         "მიწოდება საწყობში პარასკევს, გადახდა მიღებისას. რაოდენობა : "
         "<U><A href=\"qty\" class=\"SPIN\">12</A></U> ცალი. გაგზავნამდე შეამოწმეთ მისამართი და "
         "ტელეფონის ნომერი.</FONT>",
         "Noto Sans Georgian"},
        // Nastaliq joins nearly every letter to the next, the shape of each chosen by both.
        {"nastaliq",
         "<FONT face=\"Noto Nastaliq Urdu\">گاہک کا آرڈر : <U><A href=\"name\">احمد خان</A></U>۔ "
         "سامان جمعہ کو گودام پہنچے گا، ادائیگی وصولی پر ہوگی۔ تعداد : "
         "<U><A href=\"qty\" class=\"SPIN\">12</A></U> عدد۔ بھیجنے سے پہلے پتہ اور فون نمبر دیکھ لیں۔</FONT>",
         "Noto Nastaliq Urdu"},
    };
    return captions;
}

const ScriptCaption* FindScriptCaption(std::string_view id) {
    for (const ScriptCaption& c : ScriptCaptions())
        if (c.Id == id) return &c;
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// HTML and plain text
// ---------------------------------------------------------------------------------------

namespace {

struct Tag {
    // Points into the caller's markup, so a Tag must not outlive that string.
    std::string_view Text; // between '<' and '>'
    std::string Name;      // upper case, with a leading '/' for closing tags
};

// The tag that starts at markup[pos] == '<'; false when it is never closed.
bool ReadTag(std::string_view markup, std::size_t pos, Tag& tag, std::size_t& end) {
    // The first '>' after pos ends the tag, within quotes or not. When there is none, tag and end
    // stay untouched and the callers stop, which leaves out the rest of the caption.
    const std::size_t close = markup.find('>', pos);
    if (close == std::string_view::npos) return false;
    tag.Text = markup.substr(pos + 1, close - pos - 1);
    std::size_t n = 0;
    // The name is the leading run of slashes, letters and digits, so "A href=..." gives "A" and
    // "/u" gives "/U". The cast is needed because isalnum is undefined for negative char values.
    while (n < tag.Text.size() &&
           (tag.Text[n] == '/' || std::isalnum(static_cast<unsigned char>(tag.Text[n]))))
        ++n;
    tag.Name = UpperCase(tag.Text.substr(0, n));
    end = close + 1;
    return true;
}

// The value of attribute Name (upper case, with its '='), quoted or not; empty when absent.
std::string_view AttributeValue(std::string_view tag, std::string_view upperName) {
    // A match counts only at the very start or after a blank, so that the tail of a longer
    // attribute name is passed over. In FONT BGCOLOR="x" COLOR="clRed" the search for COLOR= first
    // hits inside BGCOLOR=, rejects it and goes on from the next character.
    std::size_t p = FindUpperNeedle(tag, upperName);
    while (p != std::string_view::npos && p > 0 && tag[p - 1] != ' ')
        p = FindUpperNeedle(tag, upperName, p + 1);
    if (p == std::string_view::npos) return {};
    std::size_t v = p + upperName.size();
    // The value lies between the quotes, or runs to the end of the tag when the second quote is
    // absent. For FONT COLOR="clRed", p is 5, v is 11 and q is 17, so 5 characters are taken from
    // position 12. The result is a view into the tag, in its original case.
    if (v < tag.size() && tag[v] == '"') {
        const std::size_t q = tag.find('"', v + 1);
        return tag.substr(v + 1, (q == std::string_view::npos ? tag.size() : q) - v - 1);
    }
    const std::size_t e = tag.find(' ', v);
    return tag.substr(v, (e == std::string_view::npos ? tag.size() : e) - v);
}

// A value starting with '#' passes through unchanged. Anything else is looked up as a colour name
// in lower case and written red first, as HTML wants it, whatever the byte order of the colour
// value.
std::string HtmlColor(std::string_view value) {
    if (!value.empty() && value[0] == '#') return std::string(value);
    const std::uint32_t rgb = ColorToRGB(ColorFromName(LowerCase(value)));
    // Exactly enough for '#', six hex digits and the closing zero.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    return buf;
}

// Copies what lies outside the tags and turns BR into a line break; the other tags vanish without
// leaving a blank.
std::string OwnStrip(std::string_view markup) {
    std::string out;
    out.reserve(markup.size());
    std::size_t i = 0;
    while (i < markup.size()) {
        if (markup[i] != '<') {
            out += markup[i++];
            continue;
        }
        Tag tag;
        std::size_t end;
        if (!ReadTag(markup, i, tag, end)) break;
        if (tag.Name == "BR") out += '\n';
        i = end;
    }
    return out;
}

} // namespace

// Tags are rebuilt rather than copied: an opening A keeps only its href and a FONT only its
// colour, so an A with href="mm" and a class comes out as a plain link to mm. The extra quarter of
// capacity only saves reallocations.
std::string MarkupToHtml(std::string_view markup) {
    std::string out;
    out.reserve(markup.size() + markup.size() / 4);
    std::size_t i = 0;
    while (i < markup.size()) {
        const std::size_t lt = markup.find('<', i);
        // Must come before the test for npos: after the last tag this append is what copies the
        // remaining text.
        out.append(markup.substr(i, (lt == std::string_view::npos ? markup.size() : lt) - i));
        if (lt == std::string_view::npos) break;
        Tag tag;
        std::size_t end;
        if (!ReadTag(markup, lt, tag, end)) break;
        // Moves past the tag before its name is looked at, so a tag that matches no branch, such
        // as IMG, is skipped without output.
        i = end;
        const std::string& n = tag.Name;
        if (n == "B" || n == "/B" || n == "I" || n == "/I" || n == "U" || n == "/U" || n == "/FONT" ||
            n == "/A" || n == "BR") {
            out += '<';
            out += LowerCase(n);
            out += '>';
        } else if (n == "FONT") {
            out += "<font color=\"";
            out += HtmlColor(AttributeValue(tag.Text, "COLOR="));
            out += "\">";
        } else if (n == "A") {
            out += "<a href=\"";
            out += AttributeValue(tag.Text, "HREF=");
            out += "\">";
        }
    }
    return out;
}

std::string MarkupToPlainText(std::string_view markup) {
    // The library's own stripping when it does its job, else the few lines above.
    std::string text = StripMarkup("<B>a</B>") == "a" ? StripMarkup(markup) : OwnStrip(markup);
    std::string out;
    out.reserve(text.size());
    // Brings line ends to a single '\n': a '\r' before '\n' is dropped and a lone one becomes
    // '\n'. So "a\r\nb\rc" turns into "a\nb\nc". The length test comes first, so a '\r' at the
    // very end is handled without reading past the text.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r')
            out += text[i];
        else if (i + 1 >= text.size() || text[i + 1] != '\n')
            out += '\n';
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// The three ways of painting
// ---------------------------------------------------------------------------------------

TFont BenchFont() {
    // Scene and BlockHeightFor both start from this font, so a change here reaches the painting
    // and the height reserved for it alike.
    TFont font;
    font.SetName("DejaVu Sans");
    font.SetSize(8);
    font.SetColor(clBlack);
    return font;
}

// On false, op keeps the value it had.
bool ParseOp(std::string_view text, Op& op) {
    if (text == "a")
        op = Op::Renderer;
    else if (text == "b")
        op = Op::TextDocument;
    else if (text == "c")
        op = Op::DrawText;
    else
        return false;
    return true;
}

// The names become part of the benchmark names, and the summary looks its times up through this
// same function, so registering and lookup stay in step. The first letter is the one ParseOp
// accepts. The strings are literals and need no freeing.
const char* OpName(Op op) {
    switch (op) {
    case Op::Renderer:
        return "a_renderer";
    case Op::TextDocument:
        return "b_qtextdocument";
    case Op::DrawText:
        return "c_drawtext";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

namespace {

// The code point of the UTF-8 sequence at text[i] and its length; false (one byte) when
// the sequence is not valid.
bool DecodeAt(std::string_view text, std::size_t i, char32_t& cp, std::size_t& length) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte alone tells the length; 0 marks a continuation byte or a byte that cannot
    // start a sequence. The bounds test that follows keeps the loop below from reading past the
    // end of a truncated sequence.
    length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
        length = 1;
        return false;
    }
    // Keeps the payload bits of the lead byte; each continuation byte then adds six. For the bytes
    // C3 A9, cp starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
    cp = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) {
            // A length of 1 even on failure lets callers step forward and try again at the next
            // byte. By now cp may hold a partial value, so it must not be used after false.
            length = 1;
            return false;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    return true;
}

// The reverse of DecodeAt, with the number of bytes chosen by the size of cp. For 0x434 the second
// branch writes D0 B4. Nothing is checked, so cp must be a valid code point.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Vietnamese's letters with marks, lower case.
const char32_t kVietnamese[] = U"àáảãạăằắẳẵặâầấẩẫậèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵđ";
// The letters Urdu adds to the Arabic ones.
const char32_t kUrdu[] = U"ٹپچڈڑژکگںھہیے";

// A letter of the same script as cp, the same for the generator's state; cp itself when it
// is no letter of the scripts the scripts captions use.
char32_t SameScriptLetter(char32_t cp, Lcg& rng) {
    // The lists are string literals with a closing zero, so callers pass their size less one;
    // otherwise a zero character could be picked.
    auto pick = [&](const char32_t* list, std::size_t n) { return list[rng.Next(static_cast<unsigned>(n))]; };
    if (cp >= 0x391 && cp <= 0x3A9) { // Greek capitals (0x3A2 is unassigned)
        // 24 draws cover 25 positions with one hole: draw 16 gives 0x3A1, draw 17 lands on 0x3A2
        // and moves to 0x3A3, and draw 23 ends at 0x3A9.
        const char32_t c = 0x391 + rng.Next(24);
        return c >= 0x3A2 ? c + 1 : c;
    }
    // Accented letters are accepted too, but the replacement comes from the plain small letters
    // 0x3B1 to 0x3C9. The two Cyrillic lines below do the same with the letters outside the basic
    // 32.
    if (cp >= 0x3AC && cp <= 0x3CE) return 0x3B1 + rng.Next(25);
    if (cp >= 0x400 && cp <= 0x42F) return 0x410 + rng.Next(32);
    if (cp >= 0x430 && cp <= 0x45F) return 0x430 + rng.Next(32);
    if (cp >= 0x5D0 && cp <= 0x5EA) return 0x5D0 + rng.Next(27);
    if ((cp >= 0x621 && cp <= 0x63A) || (cp >= 0x641 && cp <= 0x64A)) {
        // One draw over two ranges laid end to end: 0 to 19 stay in the first, while 20 gives
        // 0x63B, which maps to 0x641, and 29 gives 0x64A.
        const char32_t c = 0x627 + rng.Next(20 + 10); // 0x627-0x63A, 0x641-0x64A
        return c <= 0x63A ? c : c - 0x63B + 0x641;
    }
    // These letters lie scattered above 0x64A, so they are matched one by one. The test for zero
    // passes over the literal's terminator.
    for (const char32_t u : kUrdu)
        if (u != 0 && cp == u) return pick(kUrdu, sizeof kUrdu / sizeof kUrdu[0] - 1);
    if (cp >= 0x4E00 && cp <= 0x9FFF) return 0x4E00 + rng.Next(0x51A6); // the Han letters of Unicode 1.1, which a CJK font has
    if (cp >= 0x3041 && cp <= 0x3093) return 0x3041 + rng.Next(0x53); // hiragana
    if (cp >= 0x30A1 && cp <= 0x30F3) return 0x30A1 + rng.Next(0x53); // katakana
    // For Thai, Devanagari and Bengali only letters in the consonant ranges change. Vowel signs
    // and other marks fall through to the end and keep their places, so the text still has its
    // stacked and combined forms to shape.
    if (cp >= 0xE01 && cp <= 0xE2E) return 0xE01 + rng.Next(0x2E);    // Thai consonants
    if (cp >= 0x915 && cp <= 0x939) return 0x915 + rng.Next(0x25);    // Devanagari consonants
    if (cp >= 0x995 && cp <= 0x9A8) return 0x995 + rng.Next(0x14);    // Bengali consonants
    if (cp >= 0x531 && cp <= 0x556) return 0x531 + rng.Next(0x26);    // Armenian capitals
    if (cp >= 0x561 && cp <= 0x586) return 0x561 + rng.Next(0x26);
    if (cp >= 0x10D0 && cp <= 0x10F0) return 0x10D0 + rng.Next(0x21); // Georgian
    // Takes accented Latin letters but not the multiplication and division signs, which lie in the
    // same range. The list holds small letters only, so an accented capital comes out small.
    if ((cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7) || (cp >= 0x1EA0 && cp <= 0x1EF9))
        return pick(kVietnamese, sizeof kVietnamese / sizeof kVietnamese[0] - 1);
    return cp;
}

} // namespace

std::size_t CodePoints(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0, length = 0; i < text.size(); i += length, ++n) {
        char32_t cp;
        // The result can be ignored because length is set to 1 for an invalid byte, so the loop
        // always advances.
        DecodeAt(text, i, cp, length);
    }
    return n;
}

std::string ColdVariant(std::string_view markup, unsigned seed) {
    // Multiplying by an odd number modulo 2^32 maps different seeds to different states, and
    // scatters seeds that follow one another, such as 1, 2 and 3.
    Lcg rng{seed * 2654435761u + 12345u};
    std::string out;
    out.reserve(markup.size());
    bool inTag = false;
    for (std::size_t i = 0; i < markup.size(); ++i) {
        const char c = markup[i];
        // Set before the test below, so that '<' itself is copied as part of the tag; the flag is
        // cleared only after '>' has been copied. Tag names, hrefs and font faces thus survive
        // unchanged, and after an unclosed '<' so does all the rest.
        if (c == '<') inTag = true;
        char32_t cp;
        std::size_t length;
        if (inTag) {
            out += c;
            if (c == '>') inTag = false;
        } else if (static_cast<unsigned char>(c) >= 0x80 && DecodeAt(markup, i, cp, length)) {
            // The new letter may take more bytes than the old one, for instance three instead of
            // two in Vietnamese, so the result can be longer than the markup in bytes though not
            // in code points.
            AppendUtf8(out, SameScriptLetter(cp, rng));
            // The loop's own ++i steps over the last byte, so only the others are skipped here.
            i += length - 1;
        } else if (c >= 'a' && c <= 'z') {
            out += static_cast<char>('a' + rng.Next(26));
        } else if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>('A' + rng.Next(26));
        } else if (c >= '0' && c <= '9') {
            out += static_cast<char>('0' + rng.Next(10));
        } else {
            // Blanks, punctuation and invalid bytes stay, which keeps the word boundaries where
            // they were.
            out += c;
        }
    }
    return out;
}

// The caption's rectangle in rect as the control places it: centred when shorter.
TRect CaptionPlace(QtCanvas& canvas, TMarkupLayout& layout, const TRect& rect) {
    const int height = layout.MeasureHeight(canvas, rect, nullptr, false, true, 1.0, rect.Bottom - rect.Top);
    TRect t = rect;
    // Half the spare height goes above the caption, rounded down: 35 in a rectangle of 100 moves
    // Top by 32. A caption taller than the rectangle starts at its top. Bottom stays as it was, so
    // callers see the remaining height, not the caption's.
    if (t.Bottom - t.Top > height) t.Top += ((t.Bottom - t.Top) - height) / 2;
    t.Left += 2;
    return t;
}

void PaintWithRenderer(QPainter& painter, TMarkupLayout& layout, const TRect& rect, const TFont& font,
                       const TPlainBackground* under) {
    QtCanvas canvas(&painter);
    // The font must be on the canvas before CaptionPlace, which measures with that canvas;
    // otherwise the caption would be centred by the height of another font.
    canvas.Font.Assign(font);
    const TRect t = CaptionPlace(canvas, layout, rect);
    TMarkupStyle style;
    style.AnchorColor = clGreen;
    TMarkupPaint out;
    // Uses the layout that has just been measured. Whether it is fresh or kept from an earlier
    // paint is the caller's choice, and decides how much of the work a timing covers.
    layout.Paint(canvas, t, style, out, under);
}

// Needs no painter, since nothing is drawn. Give it the rectangle and font used for painting, and
// x and y in the same coordinates, or the anchors tested will not be where they appear.
std::string HitWithRenderer(TMarkupLayout& layout, const TRect& row, int x, int y, const TFont& font) {
    QtCanvas canvas;
    canvas.Font.Assign(font);
    const TRect t = CaptionPlace(canvas, layout, row);
    TMarkupStyle style;
    style.AsSelected = true;
    style.HoverOnly = true;
    return layout.HitTest(canvas, t, style, x, y, t.Bottom - t.Top).Href;
}

int BlockHeightFor(const std::string& markup, const QFont& qfont) {
    QtCanvas measurer;
    measurer.Font.Assign(BenchFont());
    std::string hitHref, plainText;
    int width = 0, height = 0;
    // Only height is used afterwards; the other results are received because the call demands
    // them.
    RenderMarkup(measurer, markup, Rect(0, 0, kBlockWidth, 0), nullptr, 0, 0, false, true, false, true, true,
                 true, 1.0, clBlue, hitHref, plainText, width, height);
    QTextDocument doc;
    doc.setDefaultFont(qfont);
    doc.setHtml(QString::fromUtf8(MarkupToHtml(markup)));
    // The width must be set before the size is read, or the height would be that of unwrapped
    // text. The height is fractional, hence the rounding up.
    doc.setTextWidth(kBlockWidth);
    const int docHeight = static_cast<int>(std::ceil(doc.size().height()));
    const QString plain = QtCanvas::DecodeText(MarkupToPlainText(markup));
    // The rectangle's huge height leaves the width as the only limit, so the text wraps as it will
    // in DrawText.
    const int plainHeight =
        QFontMetrics(qfont).boundingRect(QRect(0, 0, kBlockWidth, 1 << 24), Qt::TextWordWrap, plain).height();
    // With heights of 30, 38 and 28 and a line of 12, the result is 50: the tallest way still has
    // a line to spare.
    return std::max({height, docHeight, plainHeight}) + QFontMetrics(qfont).height();
}

// Everything is copied or converted here, so the caption need not outlive the scene and no
// conversion is timed later. Members are initialised in the order of their declaration, and qfont_
// reads font_, so font_ must stay declared before it.
Scene::Scene(const Caption& caption)
    : markup_(caption.Markup), html_(QString::fromUtf8(MarkupToHtml(caption.Markup))),
      plain_(QtCanvas::DecodeText(MarkupToPlainText(caption.Markup))), font_(BenchFont()),
      qfont_(QtCanvas::ToQFont(font_)) {
    // One rectangle, tall enough for whichever way lays the caption out tallest.
    const int blockHeight = BlockHeightFor(markup_, qfont_);
    rect_ = Rect(0, 0, kBlockWidth, blockHeight);
    // The format Qt's raster painting handles fastest, so pixel conversion does not blur the
    // comparison.
    image_ = QImage(kBlockWidth, blockHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. It is filled only this once: later runs paint over
    // earlier ones, and clearing is not part of any timing.
    image_.fill(Qt::white);
}

// What the control does for one node on every paint: measure the caption, then paint it.
void Scene::Renderer() {
    // Each of the three ways opens its own painter and closes it on return, so that cost is the
    // same for all, and the image is free again for the next run, as it can have only one active
    // painter.
    QPainter painter(&image_);
    TMarkupLayout layout(markup_); // a fresh one each time: the Google benchmark measures the whole work
    PaintWithRenderer(painter, layout, rect_, font_);
}

// The document is new on each call, so parsing the HTML and laying it out are timed along with the
// drawing; only the conversion from markup was done beforehand.
void Scene::TextDocument() {
    QTextDocument doc;
    doc.setDefaultFont(qfont_);
    doc.setHtml(html_);
    doc.setTextWidth(kBlockWidth);
    QPainter painter(&image_);
    doc.drawContents(&painter);
}

void Scene::DrawText() {
    QPainter painter(&image_);
    painter.setFont(qfont_);
    // The rectangle has the full block height, so the wrapped text is not clipped and every line
    // costs its painting.
    painter.drawText(QRect(0, 0, kBlockWidth, rect_.Bottom), Qt::TextWordWrap, plain_);
}

// There is no default branch: an unknown value does nothing, and compilers can warn when a new Op
// is not handled here.
void Scene::Run(Op op) {
    switch (op) {
    case Op::Renderer:
        Renderer();
        break;
    case Op::TextDocument:
        TextDocument();
        break;
    case Op::DrawText:
        DrawText();
        break;
    }
}

} // namespace corvela::bench
