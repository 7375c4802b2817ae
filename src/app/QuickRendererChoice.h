#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/**
 * @brief Which scene graph Qt Quick draws the program's windows with, chosen once at start.
 *
 * Qt Quick's OpenGL renderer redraws a whole window for every frame. On a GPU that is free; on a
 * software rasteriser (Mesa's llvmpipe or softpipe, the old swrast, OpenSWR: what a machine
 * without a usable GPU, a virtual machine or a remote desktop gets) every frame of the island's
 * 30-a-second animations costs the CPU the whole window. Qt Quick's software scene graph repaints
 * only what changed, so on such a machine the program takes it. Where no OpenGL context can be made
 * at all the software scene graph is the only one that draws. A scene graph named in the
 * environment (`QT_QUICK_BACKEND`, `QSG_RHI_BACKEND`) is left for Qt to honour.
 *
 * Stateless. GUI thread: `apply()` after the application object exists and before any Qt Quick
 * window is made; the other functions are pure and usable anywhere.
 */
class QuickRendererChoice
{
public:
    /** @brief What the program asks Qt Quick for. */
    enum class Renderer {
        /** Qt's own choice (hardware OpenGL through the RHI, or whatever the environment names). */
        platformDefault,
        /** The software scene graph (QPainter, dirty regions only). */
        software,
    };

    /** @brief The environment variables that name a scene graph; empty when unset. */
    struct Environment {
        QByteArray quickBackend; ///< QT_QUICK_BACKEND
        QByteArray rhiBackend;   ///< QSG_RHI_BACKEND
    };

    /** @brief Whether an OpenGL `GL_RENDERER` string names a software rasteriser. */
    [[nodiscard]] static bool isSoftwareRasterizer(const QString &openGlRenderer);

    /**
     * @brief The choice for @p environment and the OpenGL renderer string @p openGlRenderer (none:
     * no OpenGL context could be made). Pure.
     */
    [[nodiscard]] static Renderer choose(const Environment &environment, const std::optional<QString> &openGlRenderer);

    /** @brief Whether @p environment names a scene graph (then nothing is probed or changed). */
    [[nodiscard]] static bool isExplicit(const Environment &environment);

    /** @brief This process's environment. */
    [[nodiscard]] static Environment environment();

    /**
     * @brief Whether @p devices (the device folder, /dev) holds a graphics device that OpenGL could
     * run on: a DRM card or render node, or NVIDIA's own. Without one every OpenGL is a software
     * rasteriser, and the probe, which loads the whole driver (Mesa's llvmpipe with LLVM, a good
     * part of the start-up), can be saved.
     */
    [[nodiscard]] static bool hasGraphicsDevice(const QString &devices = QStringLiteral("/dev"));

    /** @brief `GL_RENDERER` of a context on an offscreen surface of the running platform; none when
     * no context can be made. */
    [[nodiscard]] static std::optional<QString> probeOpenGlRenderer();

    /** @brief Decides for this process and sets Qt Quick's graphics API accordingly; probes OpenGL
     * only when a graphics device exists. */
    static Renderer apply();
};
