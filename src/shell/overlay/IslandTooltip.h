#pragma once

#include "platform/core/WorkItem.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <chrono>

class MainScheduler;

/**
 * @brief The island's tooltips: which control's text shows, once the pointer has rested on the
 * control for `delay`, and where the tooltip's window goes.
 *
 * The island's window is hardly larger than its controls (64 x 26 collapsed) and sits at the
 * bottom of its screen, so a tooltip drawn inside it would be squeezed into it or laid over the
 * card. The tooltip gets a small window of its own (IslandTooltipWindow.qml) placed just above the
 * island's window, centred on its control and kept on the control's screen; below the island
 * only when there is no room above. A press hides it until the pointer enters a control again, and
 * nothing shows while `blocked` (the volume popover holds that place).
 *
 * QML: reached through `IslandModel.tooltip` (properties `text`, `isPresented`, `control`;
 * methods `pointerEntered(item, text)`, `pointerLeft(item)`, `updateText(item, text)`,
 * `dismiss()`, `placement(size)`). GUI thread. The scheduler must outlive it; the control is
 * watched, not owned.
 */
class IslandTooltip : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its island model")
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY isPresentedChanged)
    Q_PROPERTY(QQuickItem *control READ control NOTIFY controlChanged)

public:
    static constexpr std::chrono::milliseconds delay {500};
    /** @brief Between the tooltip and the island's window. */
    static constexpr int gap = 4;

    explicit IslandTooltip(MainScheduler &scheduler, QObject *parent = nullptr);
    ~IslandTooltip() override;

    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] bool isPresented() const { return m_isPresented; }
    [[nodiscard]] QQuickItem *control() const { return m_control; }
    [[nodiscard]] bool isBlocked() const { return m_blocked; }
    /** @brief While blocked nothing shows; a tooltip that shows goes. */
    void setBlocked(bool blocked);

    /** @brief The pointer entered @p control, whose tooltip is @p text: it shows after `delay`. */
    Q_INVOKABLE void pointerEntered(QQuickItem *control, const QString &text);
    /** @brief The pointer left @p control: its tooltip goes at once. */
    Q_INVOKABLE void pointerLeft(QQuickItem *control);
    /** @brief @p control's tooltip is now @p text (its state changed under the pointer). */
    Q_INVOKABLE void updateText(QQuickItem *control, const QString &text);
    /** @brief A press: the tooltip goes, and comes back only when a control is entered again. */
    Q_INVOKABLE void dismiss();

    /** @brief The top-left corner, in screen coordinates, of a tooltip window of @p size for the
     * current control. */
    Q_INVOKABLE QPointF placement(const QSizeF &size) const;
    /**
     * @brief Where a tooltip of @p size goes for a control at @p control in a window at @p window
     * on a screen at @p screen (all in screen coordinates): centred on the control, @p gap above
     * the window, moved sideways to stay on the screen; below the window when the screen has no
     * room above it.
     */
    [[nodiscard]] static QPoint place(const QRect &control, const QRect &window, const QRect &screen, QSize size);

Q_SIGNALS:
    void textChanged();
    void isPresentedChanged();
    void controlChanged();

private:
    void setPresented(bool presented);
    void setText(const QString &text);
    void cancelPending();

    MainScheduler &m_scheduler;
    QPointer<QQuickItem> m_control;
    QString m_text;
    bool m_isPresented = false;
    bool m_blocked = false;
    WorkItem m_pendingShow;
};
