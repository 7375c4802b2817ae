#include "app/QuickRendererChoice.h"

#include <QDir>
#include <QFileInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>

bool QuickRendererChoice::isSoftwareRasterizer(const QString &openGlRenderer)
{
    // "llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer" (swrast),
    // "SWR (LLVM 6.0.0, 256 bits)"; SWR only as a word of its own and in capitals, as OpenSWR
    // names itself, so that no vendor's model name that happens to hold those letters matches.
    static const QRegularExpression names(
        QStringLiteral("llvmpipe|softpipe|software rasterizer"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression swr(QStringLiteral("\\bSWR\\b"));
    return openGlRenderer.contains(names) || openGlRenderer.contains(swr);
}

bool QuickRendererChoice::isExplicit(const Environment &environment)
{
    return !environment.quickBackend.trimmed().isEmpty() || !environment.rhiBackend.trimmed().isEmpty();
}

QuickRendererChoice::Renderer QuickRendererChoice::choose(
    const Environment &environment, const std::optional<QString> &openGlRenderer)
{
    if (isExplicit(environment))
        return Renderer::platformDefault;
    if (!openGlRenderer || isSoftwareRasterizer(*openGlRenderer))
        return Renderer::software;
    return Renderer::platformDefault;
}

QuickRendererChoice::Environment QuickRendererChoice::environment()
{
    return {qgetenv("QT_QUICK_BACKEND"), qgetenv("QSG_RHI_BACKEND")};
}

bool QuickRendererChoice::hasGraphicsDevice(const QString &devices)
{
    const QDir dri(devices + QStringLiteral("/dri"));
    if (!dri.entryList({QStringLiteral("card*"), QStringLiteral("renderD*")}, QDir::System | QDir::Files).isEmpty())
        return true;
    return QFileInfo::exists(devices + QStringLiteral("/nvidiactl"));
}

std::optional<QString> QuickRendererChoice::probeOpenGlRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return std::nullopt;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return std::nullopt;
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    QString renderer = name ? QString::fromLatin1(name) : QString();
    context.doneCurrent();
    return renderer;
}

QuickRendererChoice::Renderer QuickRendererChoice::apply()
{
    const Environment env = environment();
    // Named in the environment: Qt reads it itself, and the probe's start-up cost is saved.
    if (isExplicit(env))
        return Renderer::platformDefault;
    const Renderer choice = choose(env, hasGraphicsDevice() ? probeOpenGlRenderer() : std::nullopt);
    if (choice == Renderer::software) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // Qt waits 5 ms after a repaint request so that requests close together make one frame;
        // the animated marks already ask for theirs together (one frame clock per rate), so the
        // wait only costs the GUI thread one more wake-up per frame. Read at the first request.
        if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
            qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    }
    return choice;
}
