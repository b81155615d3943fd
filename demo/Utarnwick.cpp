/*
 * Builds a form from a description embedded in the program and answers its order tree's events,
 * picking the reaction by the href of the param concerned. The registry ties the class and handler
 * names to code, and the constructor hands it to the reader before looking up the controls that
 * the handlers then use. A customer name is checked in the changing handler, which can refuse it
 * and explains itself in the label. The Hebrew captions are a separate pass over a tree that is
 * already built.
 */
#include "demo/Utarnwick.h"

#include "platform/forms/application.h"

#include <QFile>
#include <QUndoStack>

namespace corvela {

TForm1* Form1 = nullptr;

// The registry is filled once, on the first call, and each later call returns the same object. A
// handler is registered under its string, so renaming a method does not change the name a
// description uses. Corvela1ParamChanging is not listed here; the constructor connects it by hand.
const TClassRegistry& TForm1::Registry() {
    static const TClassRegistry registry = [] {
        TClassRegistry r;
        RegisterStandardControls(r);
        TCorvela::Register(r);
        r.Register<TForm1>(
            "TForm1", TForm::PublishedProperties(),
            {
                PublishedMethod<TCorvelaClickEvent>("Corvela1ParamClick", &TForm1::Corvela1ParamClick),
                PublishedMethod<TCorvelaPopupEvent>("Corvela1ParamList", &TForm1::Corvela1ParamList),
                PublishedMethod<TCorvelaPopupEvent>("Corvela1ParamPopup", &TForm1::Corvela1ParamPopup),
                PublishedMethod<TNotifyEvent>("Button1Click", &TForm1::Button1Click),
                PublishedMethod<TNotifyEvent>("Button2Click", &TForm1::Button2Click),
            });
        return r;
    }();
    return registry;
}

std::string TForm1::StoredForm() {
    QFile f(QStringLiteral(":/forms/Utarnwick.dfm"));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("the form description is missing from the program");
    return f.readAll().toStdString();
}

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
    ReadComponentInto(*this, StoredForm(), Registry());
    // A cast yields null both for a missing control and for one of another class, so the single
    // check below covers both cases.
    Corvela1 = dynamic_cast<TCorvela*>(FindComponent("Corvela1"));
    Button1 = dynamic_cast<TButton*>(FindComponent("Button1"));
    Button2 = dynamic_cast<TButton*>(FindComponent("Button2"));
    Name = dynamic_cast<TLabel*>(FindComponent("Name"));
    Edit1 = dynamic_cast<TEdit*>(FindComponent("Edit1"));
    if (!Corvela1 || !Button1 || !Button2 || !Name || !Edit1)
        throw std::runtime_error("the form description lacks one of the form's controls");
    Corvela1->OnParamChanging = [this](TComponent* Sender, TTreeNode* ANode, const std::string& href,
                                       const std::string& oldvalue, const std::string& newvalue, bool& Allow) {
        Corvela1ParamChanging(Sender, ANode, href, oldvalue, newvalue, Allow);
    };
    // What a screen reader calls the tree and the name box (the box is the one the button
    // beside it writes into the order).
    Corvela1->setAccessibleName(QStringLiteral("Computer order"));
    // Drops the shortcut mark and the colon, so a caption like "&Name:" would be announced as
    // "Name".
    Edit1->setAccessibleName(Button2->text().remove(QLatin1Char('&')).remove(QLatin1Char(':')).trimmed());
    // A long session keeps the last thousand changes to take back, not every one it made.
    Corvela1->UndoStack()->setUndoLimit(kUndoLimit);
    // The whole order is shown at once: every group open.
    for (TTreeNode* n = Corvela1->Items().GetFirstNode(); n; n = n->GetNextSibling()) n->Expand(true);
}

void TForm1::Corvela1ParamClick(TComponent*, TTreeNode*, const std::string& href, std::string& value) {
    // Any value other than "Yes", even an empty one, turns into "Yes".
    if (href == "os" || href == "cancel") value = value == "Yes" ? "No" : "Yes";
    if (href == "name") {
        // The value comes and goes in stored form: what the user reads and types is plain
        // text, so "<" or "&" in a name stays part of the name.
        std::string name = TCorvela::DecodeParamValue(value);
        // When the query is cancelled, value keeps the stored text it came with.
        if (InputQuery("Customer", "Name", name)) value = TCorvela::EncodeParamValue(name);
    }
}

void TForm1::Corvela1ParamChanging(TComponent*, TTreeNode*, const std::string& href, const std::string&,
                                   const std::string& newvalue, bool& Allow) {
    if (href != "name") return;
    const std::string name = TCorvela::DecodeParamValue(newvalue);
    // Used both to show the message and to recognise it later: Button1Click puts the customer name
    // in the same label, and accepting a name must not wipe that.
    static const std::string kNoName = "A customer needs a name.";
    // An empty name and one of only spaces or tabs both give npos, so both are refused.
    if (name.find_first_not_of(" \t") == std::string::npos) {
        Allow = false;
        Name->SetCaption(kNoName);
    } else if (Name->Caption() == kNoName) {
        Name->SetCaption(""); // the reason is out of date once a name is accepted
    }
}

void TForm1::Corvela1ParamList(TComponent*, TTreeNode*, const std::string& href, TStringList& values,
                               bool& DoPopup) {
    if (href != "cpu") return;
    DoPopup = true;
    for (const char* cpu : {"Pentium 750", "Pentium 800", "Pentium 900", "Pentium 950", "AMD 650", "AMD 750", "AMD 900"})
        values.Add(cpu);
}

void TForm1::Corvela1ParamPopup(TComponent*, TTreeNode*, const std::string& href, TStringList& values,
                                bool& DoPopup) {
    if (href == "case") {
        DoPopup = true;
        for (const char* v : {"Desktop", "Midi tower", "Maxi tower"}) values.Add(v);
    } else if (href == "keyb") {
        DoPopup = true;
        for (const char* v : {"Cherry", "Logitech", "Noname"}) values.Add(v);
    }
}

// Both buttons find the name by the fixed item index 8, so adding or removing a node ahead of it
// in the description means changing both.
void TForm1::Button1Click(TComponent*) { Name->SetCaption(Corvela1->GetParam(Corvela1->Items().Item(8), "name")); }

void TForm1::Button2Click(TComponent*) { Corvela1->SetParam(Corvela1->Items().Item(8), "name", Edit1->Text()); }

void WriteOrderInHebrew(TCorvela& tree) {
    // The first match wins, so longer phrases must precede their own beginnings: with "Customer"
    // ahead of "Customer name : ", that caption would keep " name : " in English.
    static const std::pair<const char*, const char*> words[] = {
        {"Computer supplies", "ציוד מחשב"},
        {"Case : ", "מארז : "},
        {"CPU : ", "מעבד : "},
        {"Keyboard : ", "מקלדת : "},
        {"Brand : ", "יצרן : "},
        {"Software", "תוכנה"},
        {"OS installed : ", "מערכת הפעלה מותקנת : "},
        {"Customer name : ", "שם הלקוח : "},
        {"Customer", "לקוח"},
        {"Order date : ", "תאריך ההזמנה : "},
        {"Number of users : ", "מספר משתמשים : "},
    };
    for (int i = 0; i < tree.Items().Count(); ++i) {
        TTreeNode* node = tree.Items().Item(i);
        std::string caption = node->Text();
        for (const auto& [english, hebrew] : words)
            if (const std::size_t at = caption.find(english); at != std::string::npos) {
                // The length is that of the English phrase, so whatever follows it, the param
                // included, stays in place.
                caption.replace(at, std::string_view(english).size(), hebrew);
                break;
            }
        node->SetText(caption);
    }
}


} // namespace corvela
