#pragma once

#include "engine/AppState.h"
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

/**
 * @brief What the control panel's language section shows and does: the automatic source-language
 * pill, the target menu's label (flag and display name in lower case) and its items (every
 * language but "Auto", titled with flag and display name as they are), and the target written
 * into the model.
 *
 * Each item of `items` is a map with `name` (the English name, the stored value) and `title`.
 * While a session runs the menu is disabled and `choose` changes nothing.
 *
 * Made by the control panel's controller, with the panel at every opening, and read by the section
 * from it (`controller.languageSection`). GUI thread only; the model is not owned and outlives it.
 */
class TargetLanguageMenuModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the control panel's controller")
    Q_PROPERTY(QString sectionTitle READ sectionTitle NOTIFY textsChanged)
    Q_PROPERTY(QString sourceFlag READ sourceFlag CONSTANT)
    Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY textsChanged)
    Q_PROPERTY(QString targetFlag READ targetFlag NOTIFY targetChanged)
    Q_PROPERTY(QString targetLabel READ targetLabel NOTIFY targetChanged)
    Q_PROPERTY(QVariantList items READ items NOTIFY textsChanged)
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY enabledChanged)

public:
    explicit TargetLanguageMenuModel(AppState &state, QObject *parent = nullptr);

    [[nodiscard]] QString sectionTitle() const;
    /** @brief The globe, the flag of "Auto". */
    [[nodiscard]] QString sourceFlag() const;
    /** @brief The display name of "Auto" in lower case. */
    [[nodiscard]] QString sourceLabel() const;
    [[nodiscard]] QString targetFlag() const;
    /** @brief The display name of the target language in lower case. */
    [[nodiscard]] QString targetLabel() const;
    [[nodiscard]] QVariantList items() const;
    [[nodiscard]] bool isEnabled() const;

    /** @brief Makes @p englishName the target language (a menu item's action). */
    Q_INVOKABLE void choose(const QString &englishName);

    /** @brief English language name to flag text: regional-indicator pairs, the globe for "Auto". */
    [[nodiscard]] static const QHash<QString, QString> &flags();
    /** @brief The flag of @p englishName; "⚑" for a name without one. */
    [[nodiscard]] static QString flag(const QString &englishName);

Q_SIGNALS:
    void textsChanged();
    void targetChanged();
    void enabledChanged();

private:
    AppState &m_state;
};
