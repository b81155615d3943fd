// The demo form: a computer order built from params, and two buttons that read and write
// the customer name.
#pragma once

#include "corvela/control/corvela.h"
#include "platform/forms/forms.h"
#include "platform/text/strings.h"

#include <string>

namespace corvela {

class TForm1 : public TForm {
public:
    // How many changes of the order its undo keeps.
    static constexpr int kUndoLimit = 1000;

    // Builds the form and its controls from the stored form description.
    explicit TForm1(TComponent* AOwner = nullptr);

    // ---- published fields
    TCorvela* Corvela1 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TLabel* Name = nullptr;
    TEdit* Edit1 = nullptr;

    // ---- published methods
    void Corvela1ParamClick(TComponent* Sender, TTreeNode* ANode, const std::string& href, std::string& value);
    void Corvela1ParamList(TComponent* Sender, TTreeNode* ANode, const std::string& href, TStringList& values,
                           bool& DoPopup);
    // Refuses an empty customer name, saying why in the label.
    void Corvela1ParamChanging(TComponent* Sender, TTreeNode* ANode, const std::string& href,
                               const std::string& oldvalue, const std::string& newvalue, bool& Allow);
    void Corvela1ParamPopup(TComponent* Sender, TTreeNode* ANode, const std::string& href, TStringList& values,
                            bool& DoPopup);
    void Button1Click(TComponent* Sender);
    void Button2Click(TComponent* Sender);

    // The classes a stored form of this program may name.
    static const TClassRegistry& Registry();
    // The stored form description compiled into the program.
    static std::string StoredForm();
};

extern TForm1* Form1;

// The same order written in Hebrew (a right-to-left script): each caption's words in front
// of its param are replaced; its params and their values stay (tarnwick --hebrew).
void WriteOrderInHebrew(TCorvela& tree);

} // namespace corvela
