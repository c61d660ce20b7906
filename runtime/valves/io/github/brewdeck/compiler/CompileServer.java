package io.github.brewdeck.compiler;

import java.io.BufferedInputStream;
import java.io.BufferedOutputStream;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.io.StringWriter;
import java.net.URI;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.Charset;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.Locale;
import java.util.stream.Stream;
import java.util.zip.ZipFile;

import javax.tools.Diagnostic;
import javax.tools.DiagnosticCollector;
import javax.tools.JavaCompiler;
import javax.tools.JavaFileObject;
import javax.tools.SimpleJavaFileObject;
import javax.tools.StandardJavaFileManager;
import javax.tools.StandardLocation;
import javax.tools.ToolProvider;

/**
 * Compiles a learner's Java sources for Brewdeck, kept running by the program so that
 * the JDK's compiler stays loaded and warm between two saves of a source.
 * <p>
 * It talks only through its standard input and output, pipes that the program made
 * and no one else can write. Every field is UTF-8 text ended by a NUL byte (no path
 * holds one). A request:
 * <pre>
 *   compile OUTPUT_FOLDER N_CLASSPATH CLASSPATH... N_SOURCES SOURCE...
 * </pre>
 * An answer is a series of records, each a kind followed by its fields, ended by
 * {@code end}:
 * <pre>
 *   diagnostic KIND PATH LINE COLUMN MESSAGE SOURCE_LINE   (KIND: error or warning)
 *   badjar PATH REASON                                    (left off the class path)
 *   end ok|failed
 * </pre>
 * The sources are the program's own copies, so what is read here is the set the
 * learner added, whatever happens to their files meanwhile. Each source's encoding is
 * its byte-order mark's, else UTF-8 when its bytes are valid UTF-8, else GB18030, which
 * Chinese editors on other systems save. No annotation processor ever runs.
 */
public final class CompileServer {

    /** The Java the classes are made for: the server's own. */
    private static final String RELEASE = "17";
    /** Longest message and source line sent back, in characters. */
    private static final int MAX_TEXT = 2000;
    /** Longest field read, in bytes: a path or a count. */
    private static final int MAX_FIELD = 1 << 20;

    private static final Charset GB18030 = Charset.forName("GB18030");

    private final JavaCompiler javac;
    private final InputStream in;
    private final OutputStream out;

    private CompileServer(JavaCompiler javac, InputStream in, OutputStream out) {
        this.javac = javac;
        this.in = in;
        this.out = out;
    }

    public static void main(String[] args) throws IOException {
        final OutputStream out = new BufferedOutputStream(new FileOutputStream(FileDescriptor.out));
        // Nothing else may write into the answers.
        System.setOut(new PrintStream(new FileOutputStream(FileDescriptor.err), true, "UTF-8"));
        final CompileServer server = new CompileServer(ToolProvider.getSystemJavaCompiler(),
                new BufferedInputStream(System.in), out);
        server.serve();
    }

    private void serve() throws IOException {
        if (javac != null)
            warmUp();
        for (;;) {
            final String command = readField();
            if (command == null)
                return;
            if (!"compile".equals(command))
                throw new IOException("unknown request " + command);
            final Path output = Paths.get(readField());
            final List<Path> classPath = readPaths();
            final List<Path> sources = readPaths();
            if (javac == null) {
                writeFields("end", "unavailable");
            } else {
                compile(output, classPath, sources);
            }
            out.flush();
        }
    }

    private List<Path> readPaths() throws IOException {
        final int count = Integer.parseInt(readField());
        final List<Path> paths = new ArrayList<>();
        for (int i = 0; i < count; ++i)
            paths.add(Paths.get(readField()));
        return paths;
    }

    /** The next field, or null at the end of the input. */
    private String readField() throws IOException {
        final ByteArrayOutputStream field = new ByteArrayOutputStream();
        for (;;) {
            final int b = in.read();
            if (b < 0) {
                if (field.size() == 0)
                    return null;
                throw new IOException("request cut short");
            }
            if (b == 0)
                return new String(field.toByteArray(), StandardCharsets.UTF_8);
            if (field.size() >= MAX_FIELD)
                throw new IOException("field too long");
            field.write(b);
        }
    }

    private void writeFields(String... fields) throws IOException {
        for (String field : fields) {
            out.write(field.replace('\0', '\uFFFD').getBytes(StandardCharsets.UTF_8));
            out.write(0);
        }
    }

    private void compile(Path output, List<Path> classPath, List<Path> sourcePaths) throws IOException {
        final List<File> usable = new ArrayList<>();
        for (Path entry : classPath) {
            final String problem = unusable(entry);
            if (problem == null)
                usable.add(entry.toFile());
            else if (!problem.isEmpty())
                writeFields("badjar", entry.toString(), problem);
        }
        final List<Source> sources = new ArrayList<>();
        for (Path path : sourcePaths)
            sources.add(new Source(path, decode(Files.readAllBytes(path))));

        final DiagnosticCollector<JavaFileObject> diagnostics = new DiagnosticCollector<>();
        boolean ok;
        try (StandardJavaFileManager files = javac.getStandardFileManager(diagnostics, Locale.SIMPLIFIED_CHINESE,
                StandardCharsets.UTF_8)) {
            Files.createDirectories(output);
            files.setLocation(StandardLocation.CLASS_OUTPUT, List.of(output.toFile()));
            files.setLocation(StandardLocation.CLASS_PATH, usable);
            // Sources come only from the set: none is taken from the class path.
            files.setLocation(StandardLocation.SOURCE_PATH, List.of());
            ok = run(files, diagnostics, sources);
        } catch (RuntimeException e) {
            // The compiler's own failure, on input it could not cope with.
            writeFields("diagnostic", "error", "", "0", "0", String.valueOf(e), "");
            ok = false;
        }
        for (Diagnostic<? extends JavaFileObject> d : diagnostics.getDiagnostics()) {
            final String kind;
            switch (d.getKind()) {
            case ERROR:
                kind = "error";
                break;
            case WARNING:
            case MANDATORY_WARNING:
                kind = "warning";
                break;
            default:
                continue;
            }
            final JavaFileObject file = d.getSource();
            final Source source = file instanceof Source ? (Source) file : null;
            final long line = d.getLineNumber();
            // In characters, as the line sent along holds them: javac's own
            // column counts a tab as up to eight.
            long column = d.getColumnNumber();
            if (source != null && line > 0 && d.getPosition() != Diagnostic.NOPOS)
                column = d.getPosition() - source.lineStart(line) + 1;
            writeFields("diagnostic", kind, source != null ? source.path.toString() : file != null ? file.getName() : "",
                    String.valueOf(Math.max(0, line)), String.valueOf(Math.max(0, column)),
                    clip(d.getMessage(Locale.SIMPLIFIED_CHINESE)), source != null ? clip(source.line(line)) : "");
        }
        if (!ok)
            clean(output);
        writeFields("end", ok ? "ok" : "failed");
    }

    private boolean run(StandardJavaFileManager files, DiagnosticCollector<JavaFileObject> diagnostics,
            List<Source> sources) {
        final List<String> options = List.of("--release", RELEASE, "-proc:none", "-implicit:none", "-g",
                "-encoding", "UTF-8", "-Xmaxerrs", "200");
        // What javac prints beyond its diagnostics (none is expected) is not for the answers.
        final StringWriter other = new StringWriter();
        return Boolean.TRUE.equals(javac.getTask(other, files, diagnostics, options, null, sources).call());
    }

    /** Why a class path entry cannot be read, null when it can, empty when it is not there. */
    private static String unusable(Path entry) {
        if (Files.isDirectory(entry))
            return null;
        if (!Files.exists(entry))
            return "";
        if (!Files.isRegularFile(entry))
            return "not a file";
        try (ZipFile zip = new ZipFile(entry.toFile())) {
            return zip.size() >= 0 ? null : "empty";
        } catch (IOException e) {
            return String.valueOf(e.getMessage());
        }
    }

    /** Removes what a failed compile wrote, so that no class of a broken set is taken. */
    private static void clean(Path output) throws IOException {
        if (!Files.isDirectory(output, LinkOption.NOFOLLOW_LINKS))
            return;
        try (Stream<Path> walk = Files.walk(output)) {
            final Path[] all = walk.sorted(Comparator.reverseOrder()).toArray(Path[]::new);
            for (Path path : all) {
                if (!path.equals(output))
                    Files.deleteIfExists(path);
            }
        }
    }

    private static String clip(String text) {
        if (text == null)
            return "";
        return text.length() <= MAX_TEXT ? text : text.substring(0, MAX_TEXT) + "…";
    }

    /** A source's text, by its byte-order mark, else UTF-8 when valid, else GB18030. */
    static String decode(byte[] bytes) {
        if (startsWith(bytes, 0xEF, 0xBB, 0xBF))
            return new String(bytes, 3, bytes.length - 3, StandardCharsets.UTF_8);
        if (startsWith(bytes, 0xFE, 0xFF))
            return new String(bytes, 2, bytes.length - 2, StandardCharsets.UTF_16BE);
        if (startsWith(bytes, 0xFF, 0xFE))
            return new String(bytes, 2, bytes.length - 2, StandardCharsets.UTF_16LE);
        try {
            return StandardCharsets.UTF_8.newDecoder().onMalformedInput(CodingErrorAction.REPORT)
                    .onUnmappableCharacter(CodingErrorAction.REPORT).decode(ByteBuffer.wrap(bytes)).toString();
        } catch (CharacterCodingException notUtf8) {
            return new String(bytes, GB18030);
        }
    }

    private static boolean startsWith(byte[] bytes, int... prefix) {
        if (bytes.length < prefix.length)
            return false;
        for (int i = 0; i < prefix.length; ++i) {
            if ((bytes[i] & 0xFF) != prefix[i])
                return false;
        }
        return true;
    }

    /** The first compile loads most of javac: done before the learner's first one. */
    private void warmUp() {
        Path folder = null;
        try {
            folder = Files.createTempDirectory("brewdeck-warm");
            final Path source = folder.resolve("Warm.java");
            final String text = "import java.util.*;\n"
                    + "public class Warm { public static void main(String[] a) { List<String> l = new ArrayList<>();"
                    + " for (String s : a) l.add(s.trim()); System.out.println(String.join(\",\", l)); } }\n";
            final DiagnosticCollector<JavaFileObject> diagnostics = new DiagnosticCollector<>();
            try (StandardJavaFileManager files = javac.getStandardFileManager(diagnostics, Locale.SIMPLIFIED_CHINESE,
                    StandardCharsets.UTF_8)) {
                files.setLocation(StandardLocation.CLASS_OUTPUT, List.of(folder.toFile()));
                files.setLocation(StandardLocation.SOURCE_PATH, List.of());
                run(files, diagnostics, List.of(new Source(source, text)));
            }
        } catch (IOException | RuntimeException e) {
            // Only slower: the first real compile loads it instead.
        } finally {
            if (folder != null) {
                try {
                    clean(folder);
                    Files.deleteIfExists(folder);
                } catch (IOException e) {
                    // A temporary folder of a few bytes.
                }
            }
        }
    }

    /** A source as the learner wrote it, decoded once. */
    private static final class Source extends SimpleJavaFileObject {
        final Path path;
        final String text;

        Source(Path path, String text) {
            super(uriOf(path), Kind.SOURCE);
            this.path = path;
            this.text = text;
        }

        private static URI uriOf(Path path) {
            return path.toAbsolutePath().toUri();
        }

        @Override
        public CharSequence getCharContent(boolean ignoreEncodingErrors) {
            return text;
        }

        /** Where line LINE (from 1) starts, or -1. */
        int lineStart(long line) {
            int start = 0;
            for (long i = 1; i < line && start >= 0; ++i) {
                start = text.indexOf('\n', start);
                if (start >= 0)
                    ++start;
            }
            return start;
        }

        /** Line LINE (from 1), or empty. */
        String line(long line) {
            final int start = line < 1 ? -1 : lineStart(line);
            if (start < 0)
                return "";
            int end = text.indexOf('\n', start);
            if (end < 0)
                end = text.length();
            final String found = text.substring(start, end);
            return found.endsWith("\r") ? found.substring(0, found.length() - 1) : found;
        }
    }
}
