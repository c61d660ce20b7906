package io.github.brewdeck.server;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.Arrays;
import java.util.Map;
import java.util.Objects;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.logging.Level;
import java.util.logging.Logger;

import org.apache.catalina.Container;
import org.apache.catalina.ContainerEvent;
import org.apache.catalina.ContainerListener;
import org.apache.catalina.Context;
import org.apache.catalina.Host;
import org.apache.catalina.Lifecycle;
import org.apache.catalina.LifecycleEvent;
import org.apache.catalina.LifecycleException;
import org.apache.catalina.LifecycleListener;

/**
 * Reloads an application of its host when the application's reload marker,
 * {@code WEB-INF/brewdeck-reload.stamp}, changes. Brewdeck stamps the marker once after
 * it added or removed a set of files that the application reads only when it starts
 * (classes, JARs, web.xml, tag library descriptors).
 * <p>
 * The marker's state (its identity, time and size) is read as the application begins to
 * start, before it reads any of its files, and every check of the host (every second, see
 * server.xml) compares the marker with that reading. So a set stamped while the
 * application reloads, whose files that reload may have missed, differs from what the
 * reload read, and the next check reloads again: no stamp is ever lost, at worst one
 * reload is one too many. Tomcat's own {@code WatchedResource} reads the file's time only
 * after its reload, and so loses a stamp made during one.
 * <p>
 * The marker's content is compared too: Brewdeck writes a count into it at every stamp,
 * so two stamps within one second differ on a file system that keeps whole seconds.
 * <p>
 * A change made while the application starts (by the application itself, say, touching
 * the marker as it starts) takes one more reload, and a change while that reload starts
 * is taken as read: an application that stamps its own marker at every start is reloaded
 * once more, not for ever.
 * <p>
 * An application that failed to start is started again at its next stamp, so fixing a
 * broken web.xml needs no restart either.
 */
public class ReloadMarkerListener implements LifecycleListener, ContainerListener {

    /** The marker, relative to an application's folder. */
    public static final String MARKER = "WEB-INF/brewdeck-reload.stamp";

    private static final Logger log = Logger.getLogger(ReloadMarkerListener.class.getName());

    /** The marker as each application read it when it last began to start. */
    private final Map<Context, Object> seen = new ConcurrentHashMap<>();

    /** The marker as each application read it as its present start began. */
    private final Map<Context, Object> atStart = new ConcurrentHashMap<>();

    /** The applications whose present start is the one more reload for a change during a start. */
    private final Set<Context> extraReload = ConcurrentHashMap.newKeySet();

    /** The longest marker whose bytes are compared; Brewdeck's holds a short line. */
    private static final int MAX_COMPARED_BYTES = 64;

    @Override
    public void lifecycleEvent(LifecycleEvent event) {
        final Lifecycle source = event.getLifecycle();
        if (source instanceof Host) {
            final Host host = (Host) source;
            if (Lifecycle.BEFORE_START_EVENT.equals(event.getType())) {
                // Before the host deploys its applications, so each one is followed
                // from its first start on; once, should the host start again.
                host.removeContainerListener(this);
                host.addContainerListener(this);
                for (Container child : host.findChildren()) {
                    follow(child);
                }
            } else if (Lifecycle.PERIODIC_EVENT.equals(event.getType())) {
                check(host);
            }
        } else if (source instanceof Context && Lifecycle.BEFORE_START_EVENT.equals(event.getType())) {
            final Context context = (Context) source;
            final Object state = markerState(context);
            seen.put(context, state);
            atStart.put(context, state);
        } else if (source instanceof Context && Lifecycle.AFTER_START_EVENT.equals(event.getType())) {
            started((Context) source);
        }
    }

    @Override
    public void containerEvent(ContainerEvent event) {
        if (Container.ADD_CHILD_EVENT.equals(event.getType())) {
            // The host tells of a new application before it starts it.
            follow(event.getData());
        } else if (Container.REMOVE_CHILD_EVENT.equals(event.getType()) && event.getData() instanceof Context) {
            final Context context = (Context) event.getData();
            context.removeLifecycleListener(this);
            seen.remove(context);
            atStart.remove(context);
            extraReload.remove(context);
        }
    }

    /**
     * A marker changed while the application started is reloaded for at the next check,
     * once; changed again during that reload's start, it is taken as read.
     */
    private void started(Context context) {
        final Object before = atStart.get(context);
        final boolean wasExtra = extraReload.remove(context);
        if (before == null) {
            return;
        }
        final Object now = markerState(context);
        if (now.equals(before)) {
            return;
        }
        if (wasExtra) {
            seen.put(context, now);
        } else {
            extraReload.add(context);
        }
    }

    private void follow(Object child) {
        if (!(child instanceof Context)) {
            return;
        }
        final Context context = (Context) child;
        for (LifecycleListener listener : context.findLifecycleListeners()) {
            if (listener == this) {
                return;
            }
        }
        context.addLifecycleListener(this);
    }

    private void check(Host host) {
        for (Container child : host.findChildren()) {
            if (!(child instanceof Context)) {
                continue;
            }
            final Context context = (Context) child;
            final Object before = seen.get(context);
            // Not begun to start yet: its start reads the marker itself.
            if (before == null) {
                continue;
            }
            final Object now = markerState(context);
            if (!now.equals(before)) {
                // The start below reads it again; this keeps a start that fails
                // before it reads from starting over at every check.
                seen.put(context, now);
                reload(context);
            }
        }
    }

    private static void reload(Context context) {
        // As Tomcat's own reloads do: the threads that the new application starts
        // must not inherit the class loader of the one that is going away.
        final Thread thread = Thread.currentThread();
        final ClassLoader original = thread.getContextClassLoader();
        thread.setContextClassLoader(ReloadMarkerListener.class.getClassLoader());
        try {
            if (context.getState().isAvailable()) {
                context.reload();
            } else {
                context.start();
            }
        } catch (LifecycleException | RuntimeException e) {
            log.log(Level.SEVERE, "Reloading [" + context.getName() + "] for its changed " + MARKER + " failed", e);
        } finally {
            thread.setContextClassLoader(original);
        }
    }

    /**
     * The marker's identity, time, size and, for a short regular file, its bytes; or
     * "absent" when it cannot be read.
     */
    private static Object markerState(Context context) {
        final Path marker = applicationFolder(context).toPath().resolve(MARKER);
        try {
            final BasicFileAttributes attributes =
                    Files.readAttributes(marker, BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
            String state = Objects.toString(attributes.fileKey()) + ' ' + attributes.lastModifiedTime().toInstant()
                    + ' ' + attributes.size();
            // Never a pipe or a link: opening one could wait, or read another file.
            if (attributes.isRegularFile() && attributes.size() <= MAX_COMPARED_BYTES) {
                state += ' ' + Arrays.toString(Files.readAllBytes(marker));
            }
            return state;
        } catch (IOException | RuntimeException e) {
            return "absent";
        }
    }

    private static File applicationFolder(Context context) {
        final File docBase = new File(Objects.toString(context.getDocBase(), ""));
        if (docBase.isAbsolute() || !(context.getParent() instanceof Host)) {
            return docBase;
        }
        return new File(((Host) context.getParent()).getAppBaseFile(), docBase.getPath());
    }
}
