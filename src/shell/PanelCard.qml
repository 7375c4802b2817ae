import QtQuick
import Qt5Compat.GraphicalEffects
import Quenlith 1.0

// The card style: the content clipped to a rounded rectangle with continuous corners of `radius`,
// with the same shape stroked 1 pt in `color` laid over it, over the same shape filled with `fill`
// (the card's background). Children go into the clipped content; the card sizes itself to them
// unless given a size. The software renderer has no shader effects: there the content is clipped
// to the card's rectangle instead, under the same rounded outline, so a card's background belongs
// in `fill`, which is rounded under either renderer, and not in a child that fills the card.
Item {
    id: card

    property real radius: 0
    property color color: "transparent"
    property color fill: "transparent"
    default property alias content: body.data

    implicitWidth: body.childrenRect.x + body.childrenRect.width
    implicitHeight: body.childrenRect.y + body.childrenRect.height

    PanelCardBorder {
        anchors.fill: parent
        radius: card.radius
        color: card.fill
        filled: true
        visible: card.fill.a > 0
    }

    Item {
        id: body
        anchors.fill: parent
        readonly property bool shaded: GraphicsInfo.api !== GraphicsInfo.Software
        clip: !shaded
        layer.enabled: shaded
        layer.effect: OpacityMask {
            maskSource: mask
        }
    }

    PanelCardBorder {
        id: mask
        anchors.fill: parent
        radius: card.radius
        color: "black"
        filled: true
        visible: false
    }

    PanelCardBorder {
        anchors.fill: parent
        radius: card.radius
        color: card.color
    }
}
