#pragma once

#include "mainwindow/MainWindowModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

/**
 * @brief The payments page's texts: the header, the table's column captions and the empty state.
 * The page has no data behind it, so it reads the same for every user and in every state.
 *
 * QML type `PaymentsPageModel` (`PaymentsPageModel { root: page.root }`). Each entry of `columns`
 * is a map with `caption` and `width` (points; 0 for the column that takes the width left).
 * GUI thread only; the root is not owned.
 */
class PaymentsPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MainWindowModel *root READ root WRITE setRoot NOTIFY rootChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY textsChanged)
    Q_PROPERTY(QVariantList columns READ columns NOTIFY textsChanged)
    Q_PROPERTY(QString emptySymbol READ emptySymbol CONSTANT)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY textsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY textsChanged)

public:
    explicit PaymentsPageModel(QObject *parent = nullptr);

    [[nodiscard]] MainWindowModel *root() const { return m_root; }
    void setRoot(MainWindowModel *root);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QVariantList columns() const;
    [[nodiscard]] static QString emptySymbol() { return QStringLiteral("doc.text.magnifyingglass"); }
    [[nodiscard]] QString emptyTitle() const;
    [[nodiscard]] QString emptyText() const;

Q_SIGNALS:
    void rootChanged();
    void textsChanged();

private:
    [[nodiscard]] bool isRussian() const;

    QPointer<MainWindowModel> m_root;
};
