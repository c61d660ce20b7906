package io.github.brewdeck.server;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.Charset;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;

import javax.servlet.ServletException;

import org.apache.catalina.connector.Request;
import org.apache.catalina.connector.Response;
import org.apache.catalina.valves.ValveBase;
import org.apache.tomcat.util.buf.ByteChunk;
import org.apache.tomcat.util.buf.MessageBytes;

/**
 * Reads a query string whose bytes are not UTF-8 as ISO-8859-1, as Tomcat 7 read every
 * query string.
 * <p>
 * The connector decodes query parameters as UTF-8 (its URIEncoding), which is what a page
 * served as UTF-8 sends. Pages written for Tomcat 7 in GB2312 or GBK send their form
 * fields in that encoding, and read them back with
 * {@code new String(p.getBytes("ISO-8859-1"), "GB2312")}: that gives the bytes back only
 * when the server decoded them as ISO-8859-1, which keeps every byte. Decoded as UTF-8,
 * the bytes that are not UTF-8 turn into U+FFFD and are lost. So this valve looks at the
 * query's bytes before the parameters are parsed: UTF-8 ones stay UTF-8, any other is
 * read as ISO-8859-1. Request bodies are left to the servlet defaults.
 */
public class LegacyQueryEncodingValve extends ValveBase {

    public LegacyQueryEncodingValve() {
        super(true);
    }

    @Override
    public void invoke(Request request, Response response) throws IOException, ServletException {
        // Parameters are parsed once, on the first call that asks for one; nothing
        // before this valve asks. The choice is made for every request: the connector
        // sets its own charset only when it makes a request object, which then serves
        // request after request.
        if (!request.isParametersParsed()) {
            MessageBytes query = request.getCoyoteRequest().queryString();
            Charset charset = request.getConnector().getURICharset();
            if (!query.isNull() && !isUtf8(percentDecoded(query))) {
                charset = StandardCharsets.ISO_8859_1;
            }
            request.getCoyoteRequest().getParameters().setQueryStringCharset(charset);
        }
        getNext().invoke(request, response);
    }

    /**
     * The query's bytes with every %XX escape turned into its byte. Separators and
     * malformed escapes are ASCII, which changes nothing about UTF-8 validity.
     */
    static byte[] percentDecoded(MessageBytes query) {
        byte[] raw;
        int start;
        int end;
        if (query.getType() == MessageBytes.T_BYTES) {
            ByteChunk chunk = query.getByteChunk();
            raw = chunk.getBuffer();
            start = chunk.getStart();
            end = chunk.getEnd();
        } else {
            raw = query.toString().getBytes(StandardCharsets.ISO_8859_1);
            start = 0;
            end = raw.length;
        }
        return percentDecoded(raw, start, end);
    }

    static byte[] percentDecoded(byte[] raw, int start, int end) {
        byte[] out = new byte[end - start];
        int n = 0;
        for (int i = start; i < end; ++i) {
            byte b = raw[i];
            if (b == '%' && i + 2 < end && hex(raw[i + 1]) >= 0 && hex(raw[i + 2]) >= 0) {
                out[n++] = (byte) ((hex(raw[i + 1]) << 4) | hex(raw[i + 2]));
                i += 2;
            } else {
                out[n++] = b;
            }
        }
        byte[] result = new byte[n];
        System.arraycopy(out, 0, result, 0, n);
        return result;
    }

    private static int hex(byte b) {
        if (b >= '0' && b <= '9') {
            return b - '0';
        }
        if (b >= 'a' && b <= 'f') {
            return b - 'a' + 10;
        }
        if (b >= 'A' && b <= 'F') {
            return b - 'A' + 10;
        }
        return -1;
    }

    static boolean isUtf8(byte[] bytes) {
        try {
            StandardCharsets.UTF_8.newDecoder()
                    .onMalformedInput(CodingErrorAction.REPORT)
                    .onUnmappableCharacter(CodingErrorAction.REPORT)
                    .decode(ByteBuffer.wrap(bytes));
            return true;
        } catch (CharacterCodingException e) {
            return false;
        }
    }
}
