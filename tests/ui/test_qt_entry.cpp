// The Qt-style entry points: the control put into a layout through its parent, the asking
// signals answering through a request (the veto among them), params as QString, and the
// filter model that sorts and filters captions on what they read.
#include "corvela/control/corvela.h"
#include "corvela/delegate/markup_filter_model.h"
#include "platform/forms/application.h"
#include "platform/text/strings.h"
#include "platform/text/translate.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTranslator>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// The window lives on the stack of an inner block, so the end of that block destroys it and,
// through Qt's parent ownership, the control created with new.
TEST(QtEntry, ParentConstructorPutsTheControlIntoALayoutAndDiesWithIt) {
    // Declared outside the block so that it can be read after the window is gone: a QPointer turns
    // null when its object is deleted, where a raw pointer would dangle.
    QPointer<TCorvela> tree;
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        tree = new TCorvela(&window);
        layout->addWidget(tree);
        EXPECT_EQ(tree->parentWidget(), &window);
        EXPECT_FALSE(tree->isWindow());
        // The Qt parent and the Owner are separate links; passing a widget to the constructor sets
        // only the first.
        EXPECT_EQ(tree->Owner(), nullptr);
        window.resize(300, 200);
        window.show();
        EXPECT_TRUE(tree->isVisible());
        // The layout stretches the control over the 300 pixel window less its margins. Those
        // depend on the style, hence a lower bound and no exact width.
        EXPECT_GT(tree->width(), 200);
    }
    EXPECT_TRUE(tree.isNull());
}

struct QtSignals : ::testing::Test {
    TCorvela ctl;
    // Must stay declared after ctl, since members are initialised in order of declaration and this
    // initialiser already calls into ctl.
    TTreeNode* brand = ctl.Items().Add(
        nullptr, R"(Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">Dell</A>)");
};

TEST_F(QtSignals, ChangingSignalVetoesTheUsersValue) {
    QSignalSpy changed(&ctl, &TCorvela::paramChanged);
    QString seenOld, seenNew;
    bool refuse = true;
    QObject::connect(&ctl, &TCorvela::paramChanging,
                     [&](TTreeNode* node, const QString& href, const QString& oldValue, TParamRequest* request) {
                         EXPECT_EQ(node, brand);
                         EXPECT_EQ(href, "mm");
                         seenOld = oldValue;
                         seenNew = request->value;
                         if (refuse) request->refuse();
                     });
    // CommitParam takes an id and a value but no node, so the selection decides which caption is
    // edited; the handler's check on node relies on it.
    ctl.SetSelected(brand);
    const std::string before = brand->Text();
    ctl.CommitParam("mm", "IBM");
    EXPECT_EQ(brand->Text(), before);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(seenOld, "Dell");
    EXPECT_EQ(seenNew, "IBM");

    // The callback's refusal reaches the signal, whose handler may accept again.
    ctl.OnParamChanging = [](TComponent*, TTreeNode*, const std::string&, const std::string&, const std::string&,
                             bool& allow) { allow = false; };
    refuse = false;
    // Null for receiver and method drops every connection of this signal, so the handler connected
    // next is the only one to answer.
    QObject::disconnect(&ctl, &TCorvela::paramChanging, nullptr, nullptr);
    // Starts as true so that the later EXPECT_FALSE also proves that the handler ran and found the
    // request already refused by the callback.
    bool wasAccepted = true;
    QObject::connect(&ctl, &TCorvela::paramChanging,
                     [&](TTreeNode*, const QString&, const QString&, TParamRequest* request) {
                         wasAccepted = request->isAccepted();
                         request->accept();
                     });
    ctl.CommitParam("mm", "IBM");
    EXPECT_FALSE(wasAccepted);
    EXPECT_EQ(ctl.param(brand, "mm"), "IBM");
    // The spy has been counting since before the vetoed commit, so exactly one entry means that
    // only the accepted commit was announced. It is an ASSERT because at(0) needs an entry.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(2).toString(), "Dell");
    EXPECT_EQ(changed.at(0).at(3).toString(), "IBM");
}

TEST_F(QtSignals, PrepareSignalSetsTheValueAnEditorStartsWith) {
    ctl.SetSelected(brand);
    QObject::connect(&ctl, &TCorvela::paramPrepare, [](TTreeNode*, const QString&, TParamRequest* request) {
        EXPECT_EQ(request->value, "from the callback");
        request->value = QString::fromUtf8("Gr\xC3\xBCn");
    });
    // Assigned after the signal was connected and still heard first: "Dell" becomes "from the
    // callback", the signal's handler receives that and replaces it, and the result returns as
    // UTF-8 bytes.
    ctl.OnParamPrepare = [](TComponent*, TTreeNode*, const std::string&, std::string& v) { v = "from the callback"; };
    std::string value = "Dell";
    ctl.DoParamPrepare("mm", value);
    EXPECT_EQ(value, "Gr\xC3\xBCn");

    // A handler that changes nothing leaves the bytes alone, also when they are no UTF-8.
    ctl.OnParamPrepare = nullptr;
    QObject::disconnect(&ctl, &TCorvela::paramPrepare, nullptr, nullptr);
    QObject::connect(&ctl, &TCorvela::paramPrepare, [](TTreeNode*, const QString&, TParamRequest*) {});
    // These bytes are invalid in UTF-8, so a trip through QString and back would turn them into
    // replacement characters. The check holds only if an untouched request is not written back.
    value = "\xFF\xFE";
    ctl.DoParamPrepare("mm", value);
    EXPECT_EQ(value, "\xFF\xFE");
}

TEST_F(QtSignals, ParamsReadAndWriteAsQString) {
    const QString value = QString::fromUtf8("A&B \xC3\xBC <x>");
    ctl.setParam(brand, "mm", value);
    EXPECT_EQ(ctl.param(brand, "mm"), value);
    // The caption stores markup, so the ampersand and angle brackets must be there as entities,
    // while the two bytes of the umlaut stay as they are.
    EXPECT_NE(brand->Text().find("A&amp;B \xC3\xBC &lt;x&gt;"), std::string::npos) << brand->Text();
    // An unknown id and a null node both read as empty. This comparison treats a null and an empty
    // QString as equal.
    EXPECT_EQ(ctl.param(brand, "nope"), QString());
    EXPECT_EQ(ctl.param(nullptr, "mm"), QString());
}

// The rows of a model of captions; column 1 holds the markup.
QStandardItemModel* CaptionModel(QObject* parent, const std::vector<QString>& captions) {
    // The parent owns the model and the model owns the items appended to it, so callers delete
    // neither.
    auto* model = new QStandardItemModel(0, 2, parent);
    for (const QString& caption : captions)
        model->appendRow({new QStandardItem("row"), new QStandardItem(caption)});
    return model;
}

// Reads through the proxy in its row order, so one comparison covers both which rows pass and how
// they are sorted.
std::vector<QString> Shown(const QAbstractItemModel& proxy) {
    std::vector<QString> rows;
    for (int r = 0; r < proxy.rowCount(); ++r) rows.push_back(MarkupFilterModel::plainText(proxy.index(r, 1).data().toString()));
    return rows;
}

TEST(MarkupFilterModel, FiltersOnWhatTheCaptionReads) {
    // Declared before the proxy and so destroyed after it: the source model, a child of owner,
    // outlives the proxy that reads it.
    QObject owner;
    MarkupFilterModel proxy;
    proxy.setSourceModel(CaptionModel(&owner, {
        R"(Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">IBM</A>)",
        R"(Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">Dell</A>)",
        R"(Maker : <B><A href="mk" class="EDIT">A&amp;B</A></B>)",
        R"(<FONT color="clRed">Classic</FONT> line)",
    }));
    struct Case {
        const char* filter;
        std::vector<QString> rows;
    };
    // "Compaq" stands in the props of two captions but is displayed by neither, so it finds
    // nothing. "amp" occurs only inside an entity, and "A&B" matches only once that entity is
    // decoded.
    const Case cases[] = {
        {"class", {"Classic line"}}, // case-insensitive: the text, never the attributes
        {"href", {}},
        {"Compaq", {}},
        {"Dell", {"Brand : Dell"}},
        {"A&B", {"Maker : A&B"}},
        {"amp", {}},
        {"Brand", {"Brand : IBM", "Brand : Dell"}},
    };
    proxy.setFilterKeyColumn(-1); // every column: "row" in the first matches none of these
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    for (const Case& c : cases) {
        proxy.setFilterFixedString(c.filter);
        EXPECT_EQ(Shown(proxy), c.rows) << c.filter;
    }
    // Now "Classic" no longer matches, and the lower-case class attributes in the markup must not
    // match either, so no row is left.
    proxy.setFilterCaseSensitivity(Qt::CaseSensitive);
    proxy.setFilterFixedString("class");
    EXPECT_TRUE(Shown(proxy).empty());
}

TEST(MarkupFilterModel, SortsOnWhatTheCaptionReads) {
    QObject owner;
    MarkupFilterModel proxy;
    // As raw markup "<" sorts before letters and "<B>" before "<FONT": Zeta, Mid, Alpha.
    proxy.setSourceModel(CaptionModel(&owner, {"<B>Zeta</B>", R"(<FONT color="clRed">Mid</FONT>)", "Alpha"}));
    proxy.sort(1);
    EXPECT_EQ(Shown(proxy), (std::vector<QString>{"Alpha", "Mid", "Zeta"}));
}

TEST(MarkupFilterModel, PlainTextOfCaptions) {
    EXPECT_EQ(MarkupFilterModel::plainText(R"(Send by <A href="c" class="LIST" props="a,b">post &amp; courier</A>)"),
              "Send by post & courier");
    EXPECT_EQ(MarkupFilterModel::plainText("one<br>two"), "one\ntwo");
}

// The German translation built with the library, found without being told where (this
// program is not installed: the build tree's folder): its messages, with the user's bytes put in.
TEST(Translations, GermanMessagesWhenTheLocaleAsksForThem) {
    // With no translation for the locale the call reports false, even when given the folder.
    EXPECT_FALSE(InstallTranslation(QLocale(QLocale::Japanese, QLocale::Japan), CORVELA_TRANSLATIONS_BUILD_DIR));
    EXPECT_EQ(QDir(TranslationsDirectory()).canonicalPath(),
              QDir(CORVELA_TRANSLATIONS_BUILD_DIR).canonicalPath());
    ASSERT_TRUE(InstallTranslation(QLocale(QLocale::German, QLocale::Germany)));
    // Returns the text of an EConvertError, or "no error" if the conversion succeeds; any other
    // exception passes through and fails the test.
    auto message = [](auto convert) -> std::string {
        try {
            convert();
        } catch (const EConvertError& e) {
            return e.what();
        }
        return "no error";
    };
    // The byte FF is not valid UTF-8 and must still come out unchanged inside the translated
    // sentence.
    EXPECT_EQ(message([] { StrToInt("x\xFF"); }), "'x\xFF' ist kein g\xC3\xBCltiger ganzzahliger Wert");
    EXPECT_EQ(message([] { StrToDate("32/01/2020", "dd/mm/yyyy"); }), "'32/01/2020' ist kein g\xC3\xBCltiges Datum");
    {
        TCorvela ctl;
        TTreeNode* brand = ctl.Items().Add(nullptr, R"(Brand : <A href="mm" class="LIST" props="Dell,IBM">Dell</A>)");
        ctl.SetSelected(brand);
        ctl.CommitParam("mm", "IBM");
        ASSERT_EQ(ctl.UndoStack()->count(), 1);
        EXPECT_EQ(ctl.UndoStack()->text(0), QString::fromUtf8("Brand auf IBM \xC3\xA4ndern"));
        // A host handler that throws something that is no std::exception.
        std::vector<std::string> errors;
        SetErrorHandler([&](const std::string& m) { errors.push_back(m); });
        // An int has no what() to quote, so the error handler gets a fixed, translated sentence
        // instead.
        ctl.OnParamClick = [](TComponent*, TTreeNode*, const std::string&, std::string&) { throw 1; };
        ctl.ActivateParam(brand, "mm", TRect{0, 0, 10, 10});
        // The handler captures errors by reference, so it has to be removed before that vector
        // goes out of scope.
        SetErrorHandler(nullptr);
        EXPECT_EQ(errors, std::vector<std::string>{"Eine Ereignisbehandlung ist fehlgeschlagen."});
    }
    // Translators installed on the application outlast this test and would leave later ones with
    // German messages. The loop runs over a list of its own, so deleting the children does not
    // disturb it.
    for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    EXPECT_EQ(message([] { StrToInt("x"); }), "'x' is not a valid integer value");
}

} // namespace
} // namespace corvela
