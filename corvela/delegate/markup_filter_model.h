// MarkupFilterModel: sorting and filtering of captions on what the user reads.
//
//   auto* proxy = new corvela::MarkupFilterModel(view);
//   proxy->setSourceModel(model);
//   proxy->setFilterFixedString("Dell");   // rows whose text or param value says Dell
//   view->setModel(proxy);
//
// A QSortFilterProxyModel whose filter and sort see each caption (the filterRole's and the
// sortRole's data) as its plain text: tags and their attributes removed, entities decoded,
// the params' values kept where they stand. A filter on "class" or "href" matches no row for
// the anchors' attributes, and "A&B" matches a caption that stores "A&amp;B". Every other
// setting (filter column, case, recursion, dynamic sorting) is QSortFilterProxyModel's own.
// Data that is not a string is compared as the base class compares it.
#pragma once

#include "corvela/corvela_export.h"

#include <QSortFilterProxyModel>
#include <QString>

namespace corvela {

class CORVELA_EXPORT MarkupFilterModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit MarkupFilterModel(QObject* parent = nullptr);

    // What a caption reads as: "Brand : <A href=\"mm\" props=\"Compaq,Dell\">A&amp;B</A>"
    // gives "Brand : A&B". Line breaks (<br>) become a line feed.
    static QString plainText(const QString& caption);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    bool Accepts(const QModelIndex& index) const;
};

} // namespace corvela
