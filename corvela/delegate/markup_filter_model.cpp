/*
 * Filters and sorts rows by the text a reader sees in a caption, not by its markup. Both paths
 * reduce string data through plainText; values of other types keep their own text for filtering
 * and the base class's order for sorting.
 */
#include "corvela/delegate/markup_filter_model.h"

#include "corvela/control/param_activation.h"
#include "corvela/markup/markup_text.h"

#include <QCollator>
#include <QRegularExpression>

namespace corvela {

MarkupFilterModel::MarkupFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {}

QString MarkupFilterModel::plainText(const QString& caption) {
    // Tags go before entities are decoded: decoded first, "&lt;b&gt;" would turn into a tag and be
    // stripped.
    QString text = QString::fromStdString(DecodeParamValue(StripMarkup(caption.toStdString())));
    // StripMarkup ends lines with CR LF (or a lone CR): one line feed reads the same.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Must follow the pair replacement, or "\r\n" would end up as two line feeds.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool MarkupFilterModel::Accepts(const QModelIndex& index) const {
    const QVariant data = index.data(filterRole());
    const QString text = data.typeId() == QMetaType::QString ? plainText(data.toString()) : data.toString();
    return text.contains(filterRegularExpression());
}

bool MarkupFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QAbstractItemModel* model = sourceModel();
    if (!model) return true;
    // A negative key column means one matching column is enough; a row without columns is then
    // rejected, even by an empty pattern.
    if (filterKeyColumn() >= 0) return Accepts(model->index(sourceRow, filterKeyColumn(), sourceParent));
    for (int column = 0; column < model->columnCount(sourceParent); ++column) {
        if (Accepts(model->index(sourceRow, column, sourceParent))) return true;
    }
    return false;
}

bool MarkupFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant l = left.data(sortRole());
    const QVariant r = right.data(sortRole());
    // Numbers and mixed pairs go to the base class, so 9 sorts before 10.
    if (l.typeId() != QMetaType::QString || r.typeId() != QMetaType::QString)
        return QSortFilterProxyModel::lessThan(left, right);
    const QString a = plainText(l.toString());
    const QString b = plainText(r.toString());
    if (isSortLocaleAware()) {
        QCollator collator;
        collator.setCaseSensitivity(sortCaseSensitivity());
        return collator.compare(a, b) < 0;
    }
    return QString::compare(a, b, sortCaseSensitivity()) < 0;
}

} // namespace corvela
