// TCorvela in Qt Designer's widget box (group "Corvela"). Its look is edited in the property
// editor (ParamColor, ShowSelection, ...: the control's Q_PROPERTYs); uic writes
//   corvela::TCorvela* tree = new corvela::TCorvela(parent);
// with #include "corvela/control/corvela.h", and QUiLoader creates it through this plugin.
// Inside Designer (once it initialised the plugin) a new control shows a small order, so the
// form shows what the control looks like; a program that loads the form gets an empty tree.
#include "corvela/control/corvela.h"

#include <QIcon>
#include <QObject>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

namespace {

class TCorvelaDesignerPlugin : public QObject, public QDesignerCustomWidgetInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetInterface")
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit TCorvelaDesignerPlugin(QObject* parent = nullptr) : QObject(parent) {}

    QString name() const override { return QStringLiteral("corvela::TCorvela"); }
    QString group() const override { return QStringLiteral("Corvela"); }
    QString toolTip() const override { return QStringLiteral("Tree view with markup captions and params"); }
    QString whatsThis() const override {
        return QStringLiteral("A tree view whose node captions are markup; anchors in a caption are params "
                              "the user changes in place.");
    }
    QString includeFile() const override { return QStringLiteral("corvela/control/corvela.h"); }
    QIcon icon() const override { return QIcon(QStringLiteral(":/corvela/designer/icon.png")); }
    bool isContainer() const override { return false; }
    QWidget* createWidget(QWidget* parent) override {
        auto* tree = new corvela::TCorvela(parent);
        if (initialized_) AddSample(*tree);
        return tree;
    }
    bool isInitialized() const override { return initialized_; }
    void initialize(QDesignerFormEditorInterface*) override { initialized_ = true; }
    QString domXml() const override {
        return QStringLiteral(R"(<ui language="c++">
 <widget class="corvela::TCorvela" name="corvelaTree">
  <property name="geometry"><rect><x>0</x><y>0</y><width>240</width><height>160</height></rect></property>
 </widget>
</ui>
)");
    }

private:
    static void AddSample(corvela::TCorvela& tree) {
        corvela::TTreeNode* order = tree.Items().Add(nullptr, "<B>Order</B>");
        tree.Items().AddChild(order, R"(Brand : <A href="brand" class="LIST" props="Compaq,Dell,IBM">IBM</A>)");
        tree.Items().AddChild(order, R"(Order date : <A href="date" class="DATE">17/07/2001</A>)");
        tree.Items().AddChild(order, R"(Users : <A href="users" class="SPIN">5</A>)");
        order->Expand(false);
    }

    bool initialized_ = false;
};

} // namespace

#include "corvela_designer_plugin.moc"
