// The order the param views show: five sentences with params, one of each kind of editor,
// in a model of two columns, "Field" (plain text, not editable) and "Order" (the caption).
// Shown by param_views.cpp, and by the delegate table of the Wayland test
// (tests/e2e/views_state.cpp).
#pragma once

#include "corvela/delegate/markup_delegate.h"
#include "corvela/platform/text/strings.h"

#include <QDate>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

inline void FillOrderModel(QStandardItemModel& model) {
    // A date param is read in the user's short date format: write it in that format.
    const QString day = QString::fromStdString(corvela::DateToStr(QDate(2026, 7, 17)));
    const QString rows[][2] = {
        {"Shipping", R"(Send by <A href="carrier" class="LIST" props="post,courier,pick-up">courier</A>)"},
        {"Date", "Deliver on <A href=\"day\" class=\"DATE\">" + day + "</A>"},
        {"Quantity", R"(Order <A href="qty" class="SPIN">3</A> boxes of <A href="item" class="MENU" props="paper,toner,staples">paper</A> by <A href="by" class="DATE">)" +
                         day + "</A>"},
        {"Note", R"(Leave it with <B><A href="who" class="EDIT">reception</A></B>)"},
        {"Priority",
         R"(<FONT color="clRed">Priority</FONT> : <A href="prio" class="LIST" props="low,normal,high">normal</A>)"},
    };
    model.setColumnCount(2);
    model.setHorizontalHeaderLabels({"Field", "Order"});
    for (const auto& row : rows) {
        auto* field = new QStandardItem(row[0]);
        field->setEditable(false); // plain text, nothing to open
        model.appendRow({field, new QStandardItem(row[1])});
    }
}

// The order in a table whose cells MarkupDelegate paints, each row as tall as its caption.
inline corvela::MarkupDelegate* ShowOrderIn(QTableView& table, QStandardItemModel& model) {
    table.setModel(&model);
    auto* delegate = new corvela::MarkupDelegate(&table);
    table.setItemDelegate(delegate);
    table.horizontalHeader()->setStretchLastSection(true);
    table.verticalHeader()->hide();
    table.resizeColumnToContents(0);
    table.resizeRowsToContents();
    return delegate;
}
