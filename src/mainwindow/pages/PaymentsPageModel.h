#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

class InterfaceLanguage;

/**
 * @brief The payments page's texts: the header, the table's column captions and the empty state.
 * The page has no data behind it, so it reads the same for every user and in every state.
 *
 * Made by the main window's root, which the view reads it from (`root.paymentsPage`). Each entry
 * of `columns` is a map with `caption` and `width` (points; 0 for the column that takes the width
 * left). GUI thread only; the interface language is not owned and outlives the model.
 */
class PaymentsPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY textsChanged)
    Q_PROPERTY(QVariantList columns READ columns NOTIFY textsChanged)
    Q_PROPERTY(QString emptySymbol READ emptySymbol CONSTANT)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY textsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY textsChanged)

public:
    explicit PaymentsPageModel(InterfaceLanguage &language, QObject *parent = nullptr);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QVariantList columns() const;
    [[nodiscard]] static QString emptySymbol() { return QStringLiteral("doc.text.magnifyingglass"); }
    [[nodiscard]] QString emptyTitle() const;
    [[nodiscard]] QString emptyText() const;

Q_SIGNALS:
    void textsChanged();

private:
    [[nodiscard]] bool isRussian() const;

    InterfaceLanguage &m_language;
};
