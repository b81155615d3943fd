// The Designer plugin as Designer and QUiLoader use it: loaded from the build tree's plugin
// folder, it names TCorvela for the widget box and creates it from a .ui file with the
// properties the form sets. The program does not link the control: what it gets comes from
// the plugin alone.
#include <QApplication>
#include <QColor>
#include <QFile>
#include <QPluginLoader>
#include <QTreeView>
#include <QUiLoader>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(DesignerPlugin, OffersTCorvelaForTheWidgetBox) {
    QPluginLoader loader(QStringLiteral(CORVELA_DESIGNER_PLUGIN));
    QObject* plugin = loader.instance();
    ASSERT_NE(plugin, nullptr) << loader.errorString().toStdString();
    auto* widget = qobject_cast<QDesignerCustomWidgetInterface*>(plugin);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->name(), "corvela::TCorvela");
    EXPECT_EQ(widget->includeFile(), "corvela/control/corvela.h");
    EXPECT_FALSE(widget->isContainer());
    EXPECT_TRUE(widget->domXml().contains("class=\"corvela::TCorvela\""));
    EXPECT_FALSE(widget->icon().isNull());
}

TEST(DesignerPlugin, UiFileWithTCorvelaLoadsThroughQUiLoader) {
    QUiLoader loader;
    loader.addPluginPath(QStringLiteral(CORVELA_DESIGNER_PLUGIN_DIR));
    ASSERT_TRUE(loader.availableWidgets().contains("corvela::TCorvela"));
    QFile file(QStringLiteral(CORVELA_TEST_UI));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::unique_ptr<QWidget> form(loader.load(&file));
    ASSERT_NE(form, nullptr) << loader.errorString().toStdString();

    auto* tree = form->findChild<QTreeView*>("orderTree");
    ASSERT_NE(tree, nullptr);
    EXPECT_STREQ(tree->metaObject()->className(), "corvela::TCorvela");
    EXPECT_EQ(tree->parentWidget(), form.get());
    EXPECT_EQ(tree->property("ParamColor").value<QColor>(), QColor(0, 0, 255));
    EXPECT_TRUE(tree->property("ShowSelection").toBool());
    EXPECT_EQ(tree->property("ShadowOffset").toInt(), 3);
    EXPECT_FALSE(tree->property("ParamHint").toBool()); // not in the form: the default
    EXPECT_EQ(tree->model()->rowCount(), 0);            // no sample outside Designer
    form->resize(320, 240);
    form->show();
    EXPECT_TRUE(tree->isVisible());
}

// Designer initialises the plugin: a control dropped on a form shows a sample order (a
// program's QUiLoader does not, and gets an empty tree, as the test below checks).
TEST(DesignerPlugin, ShowsASampleTreeInDesigner) {
    QPluginLoader loader(QStringLiteral(CORVELA_DESIGNER_PLUGIN));
    auto* widget = qobject_cast<QDesignerCustomWidgetInterface*>(loader.instance());
    ASSERT_NE(widget, nullptr) << loader.errorString().toStdString();
    widget->initialize(nullptr);
    QWidget parent;
    auto* tree = qobject_cast<QTreeView*>(widget->createWidget(&parent));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->model()->rowCount(), 1);
    EXPECT_EQ(tree->model()->rowCount(tree->model()->index(0, 0)), 3);
    EXPECT_TRUE(tree->isExpanded(tree->model()->index(0, 0)));
}

} // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
