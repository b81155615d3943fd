// The fixture of the param tests (test_param_activation.cpp, test_param_editors.cpp,
// test_param_host.cpp): a real control on the demo's nodes with its param events recorded,
// the pointer and keys driven with QTest, and the popup editors as cases.
#pragma once

#include "corvela/control/corvela.h"
#include "corvela/control/param_activation.h"
#include "corvela/editors/popup_editors.h"
#include "platform/forms/application.h"
#include "platform/text/strings.h"
#include "unit/demo_tree.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvela::testing {

// Demo node indices.
inline constexpr int kCase = 1, kBrand = 4, kName = 8, kDate = 9, kUsers = 10;

// Where a param lies in the client area, found with the control's own hit test.
struct Anchor {
    int left = -1, right = -1; // first and last client x that hit it
    int y = 0;
    TRect hit;
    QPoint Centre() const { return {(left + right) / 2, y}; }
};

class ParamTest : public ::testing::Test {
public: // the tables' steps drive the fixture too
    void SetUp() override {
        SetErrorHandler([this](const std::string& m) { errors.push_back(m); });
        ctl.resize(321, 217);
        FreshTree();
        ctl.OnParamSelect = [this](TComponent*, TTreeNode* n, const std::string& href, const std::string& v) {
            events.push_back("select " + Label(n) + " " + href + "=" + v);
        };
        ctl.OnParamChanged = [this](TComponent*, TTreeNode* n, const std::string& href, const std::string& o,
                                    const std::string& v) {
            events.push_back("changed " + Label(n) + " " + href + " " + o + "->" + v);
        };
        // The stored date as the user's short date format writes it.
        ctl.SetParam(Node(kDate), "date", DateToStr(QDate(2001, 7, 17)));
        ctl.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ctl));
        ctl.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ctl));
    }
    void TearDown() override {
        SetErrorHandler(nullptr);
        QApplication::processEvents();
    }

    // The demo's nodes anew, the groups open.
    void FreshTree() {
        ctl.Items().Clear();
        testing::AddDemoNodes(ctl.Items());
        for (TTreeNode* n = ctl.Items().GetFirstNode(); n; n = n->GetNextSibling())
            n->Expand(false);
    }
    TTreeNode* Node(int i) { return ctl.Items().Item(i); }
    std::string Label(TTreeNode* n) { return n ? std::to_string(n->AbsoluteIndex()) : "none"; }
    std::string Param(int node, const std::string& href) { return ctl.GetParam(Node(node), href); }

    // Scans the node's row along its caption's middle line for the param.
    Anchor Find(int node, const std::string& href) {
        Anchor a;
        const TRect row = Node(node)->DisplayRect(false);
        a.y = (row.Top + row.Bottom) / 2;
        for (int x = row.Left; x < row.Right; ++x) {
            std::string h;
            TRect r;
            if (ctl.GetParamAt(x, a.y, h, &r) == Node(node) && h == href) {
                if (a.left < 0) a.left = x, a.hit = r;
                a.right = x;
            }
        }
        return a;
    }
    QPoint Global(int x, int y) { return ctl.viewport()->mapToGlobal(QPoint(x, y)); }

    void Click(QPoint p) { QTest::mouseClick(ctl.viewport(), Qt::LeftButton, {}, p); }
    void ClickParam(int node, const std::string& href) {
        const Anchor a = Find(node, href);
        ASSERT_GE(a.left, 0) << href;
        Click(a.Centre());
    }
    // A click somewhere else in the control: the label of the first node, which has no param.
    void ClickOutside() {
        const TRect label = Node(0)->DisplayRect(true);
        Click(QPoint(label.Left + 5, (label.Top + label.Bottom) / 2));
    }
    void MoveTo(QPoint p) {
        QMouseEvent e(QEvent::MouseMove, p, ctl.viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(ctl.viewport(), &e);
    }
    void Key(QWidget* w, Qt::Key k) { QTest::keyClick(w, k); }

    // Runs the menu the next click opens: records its items and position, then chooses the
    // item of that caption (or closes it when none is given).
    struct MenuSeen {
        bool opened = false;
        std::vector<std::string> items;
        QPoint pos;
    };
    void OnNextMenu(MenuSeen& seen, std::string choose = {}) {
        QTimer::singleShot(0, &ctl, [this, &seen, choose] {
            QMenu* m = ctl.ParamMenu();
            seen.opened = m->isVisible();
            seen.pos = m->pos();
            QAction* pick = nullptr;
            for (QAction* a : m->actions()) {
                seen.items.push_back(a->text().toStdString());
                if (a->text().toStdString() == choose) pick = a;
            }
            if (pick)
                QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(pick).center());
            else
                m->close();
        });
    }

    std::vector<std::string> Items(const TPopupListBox& l) {
        std::vector<std::string> out;
        for (int i = 0; i < l.count(); ++i)
            out.push_back(l.ItemText(i));
        return out;
    }

    TCorvela ctl;
    std::vector<std::string> events;
    std::vector<std::string> errors;
};

using Strings = std::vector<std::string>;

// The host's value menu for the case param.
inline void DemoPopup(TComponent*, TTreeNode*, const std::string& href, TStringList& values, bool& doPopup) {
    if (href == "case") {
        doPopup = true;
        for (const char* s : {"Desktop", "Midi tower", "Maxi tower"})
            values.Add(s);
    }
}

struct EditorCase {
    const char* name;
    int node;
    const char* href;
    const char* cls; // written into the node's caption when not the demo's own param
    std::function<QWidget*(TCorvela&)> editor;
    std::function<void(QWidget*)> change; // what the user does before ending the edit
    std::string old;                      // the value before
    std::string value;                    // the value the change leads to
    int enterSelects;                     // the key, then each re-entry of the focus change
};

class EditorTest : public ParamTest {
protected:
    static std::vector<EditorCase> Cases() {
        return {
            {"edit", kName, "name", "EDIT", [](TCorvela& c) -> QWidget* { return c.ParamEdit(); },
             [](QWidget* w) { QTest::keyClicks(w, "Ann"); }, "?", "Ann", 2},
            {"spin", kUsers, "drivers", nullptr, [](TCorvela& c) -> QWidget* { return c.ParamSpinEdit(); },
             [](QWidget* w) { QTest::keyClick(w, Qt::Key_Up); }, "1", "2", 2},
            {"date", kDate, "date", nullptr, [](TCorvela& c) -> QWidget* { return c.ParamDatePicker(); },
             [](QWidget* w) { static_cast<QDateEdit*>(w)->setDate(QDate(2001, 7, 18)); },
             DateToStr(QDate(2001, 7, 17)), DateToStr(QDate(2001, 7, 18)), 3},
        };
    }
    QWidget* Open(const EditorCase& c) {
        if (c.cls) {
            Node(c.node)->SetText(std::string("<A href=\"") + c.href + "\" class=\"" + c.cls + "\">?</A>");
        }
        events.clear();
        ClickParam(c.node, c.href);
        QWidget* editor = c.editor(ctl);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor));
        return editor;
    }
    std::string Select(const EditorCase& c) {
        return "select " + std::to_string(c.node) + " " + c.href + "=" + c.value;
    }
    std::string Changed(const EditorCase& c) {
        return "changed " + std::to_string(c.node) + " " + c.href + " " + c.old + "->" + c.value;
    }
};

} // namespace corvela::testing
