import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.net.URI;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.Paths;

import javax.xml.XMLConstants;
import javax.xml.parsers.SAXParserFactory;
import javax.xml.transform.Source;
import javax.xml.transform.Transformer;
import javax.xml.transform.TransformerException;
import javax.xml.transform.TransformerFactory;
import javax.xml.transform.URIResolver;
import javax.xml.transform.sax.SAXResult;
import javax.xml.transform.sax.SAXSource;

import org.apache.fop.apps.FOUserAgent;
import org.apache.fop.apps.Fop;
import org.apache.fop.apps.FopFactory;
import org.apache.fop.apps.FopFactoryBuilder;
import org.apache.fop.apps.MimeConstants;
import org.apache.xmlgraphics.io.Resource;
import org.apache.xmlgraphics.io.ResourceResolver;
import org.xml.sax.InputSource;
import org.xml.sax.XMLReader;

/**
 * The formatter both worker generations run: the host's stylesheet turns the XML data into
 * XSL-FO (JDK XSLT, secure processing, no extension functions, nothing loaded from outside the
 * stylesheet itself), and FOP renders the FO as PDF. One FopFactory serves the whole process.
 * Resources FOP may read: files below the worker's working folder, the system's font folders and
 * data: URIs; anything else fails the job. Relative names resolve against the "images" folder the
 * print jobs write their images into; a name not found there is looked up in the plug-in folder,
 * where an installation keeps its own pictures. The worker runs in the plug-in folder, or in the
 * user's folder standing in for a read-only one (then "zav.pluginFolder" names the plug-in
 * folder, which may be read as well).
 */
final class SetterlyFormatterCore {
    private static FopFactory factory;
    private static String refused;

    private SetterlyFormatterCore() {
    }

    private static final String[] FONT_FOLDERS = {"/usr/share/fonts", "/usr/local/share/fonts"};

    private static boolean allowedFile(URI uri) {
        if (!"file".equalsIgnoreCase(uri.getScheme()))
            return false;
        try {
            Path path = Paths.get(uri).toRealPath();
            Path work = Paths.get("").toAbsolutePath().toRealPath();
            if (path.startsWith(work))
                return true;
            if (below(path, Paths.get(pluginFolder())))
                return true;
            for (String folder : FONT_FOLDERS) {
                File f = new File(folder);
                if (f.isDirectory() && path.startsWith(f.toPath().toRealPath()))
                    return true;
            }
        } catch (Exception e) {
            return false;
        }
        return false;
    }

    private static boolean below(Path path, Path folder) {
        try {
            return path.startsWith(folder.toRealPath());
        } catch (Exception e) {
            return false;
        }
    }

    private static URI workFolder() {
        return new File("").getAbsoluteFile().toURI();
    }

    private static URI imageFolder() {
        return workFolder().resolve("images/");
    }

    private static URI pluginFolder() {
        String named = System.getProperty("zav.pluginFolder");
        if (named == null || named.isEmpty())
            return workFolder();
        return new File(named).getAbsoluteFile().toURI();
    }

    // A name below the image folder that no job wrote: the installation's file of that name.
    private static URI installedFallback(URI uri) {
        try {
            if (!"file".equalsIgnoreCase(uri.getScheme()) || new File(uri).exists())
                return uri;
            URI relative = imageFolder().relativize(uri);
            if (relative.isAbsolute() || relative.equals(uri))
                return uri;
            return pluginFolder().resolve(relative);
        } catch (IllegalArgumentException e) {
            return uri;
        }
    }

    private static final class ConfinedResolver implements ResourceResolver {
        public Resource getResource(URI uri) throws IOException {
            uri = installedFallback(uri);
            if (allowedFile(uri))
                return new Resource(new FileInputStream(new File(uri)));
            refused = uri.toString();
            throw new IOException("Resource refused: " + uri);
        }

        public OutputStream getOutputStream(URI uri) throws IOException {
            refused = uri.toString();
            throw new IOException("Writing refused: " + uri);
        }
    }

    private static FopFactory factory() {
        if (factory == null) {
            // Image streams are read in memory: the image reader's cache files in the temporary
            // folder stay behind whenever the worker ends without its VM's shutdown hooks.
            javax.imageio.ImageIO.setUseCache(false);
            factory = new FopFactoryBuilder(imageFolder(), new ConfinedResolver()).build();
        }
        return factory;
    }

    private static SAXSource hardenedSource(byte[] bytes) throws Exception {
        SAXParserFactory spf = SAXParserFactory.newInstance();
        spf.setNamespaceAware(true);
        spf.setFeature("http://apache.org/xml/features/disallow-doctype-decl", true);
        spf.setFeature("http://xml.org/sax/features/external-general-entities", false);
        spf.setFeature("http://xml.org/sax/features/external-parameter-entities", false);
        spf.setXIncludeAware(false);
        XMLReader reader = spf.newSAXParser().getXMLReader();
        return new SAXSource(reader, new InputSource(new ByteArrayInputStream(bytes)));
    }

    static synchronized byte[] run(byte[] xml, byte[] xsl) {
        refused = null;
        try {
            final byte[] sheet = xsl;
            URIResolver resolver = new URIResolver() {
                public Source resolve(String href, String base) throws TransformerException {
                    // document('') is the stylesheet itself; nothing else is loaded.
                    if (href == null || href.isEmpty()) {
                        try {
                            return hardenedSource(sheet);
                        } catch (Exception e) {
                            throw new TransformerException(e);
                        }
                    }
                    refused = href;
                    throw new TransformerException("Resource refused: " + href);
                }
            };
            TransformerFactory tf = TransformerFactory.newInstance();
            tf.setFeature(XMLConstants.FEATURE_SECURE_PROCESSING, true);
            tf.setAttribute(XMLConstants.ACCESS_EXTERNAL_DTD, "");
            tf.setAttribute(XMLConstants.ACCESS_EXTERNAL_STYLESHEET, "");
            tf.setURIResolver(resolver);
            Transformer transformer = tf.newTransformer(hardenedSource(xsl));
            transformer.setURIResolver(resolver);
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            FOUserAgent agent = factory().newFOUserAgent();
            Fop fop = factory().newFop(MimeConstants.MIME_PDF, agent, out);
            transformer.transform(hardenedSource(xml), new SAXResult(fop.getDefaultHandler()));
            if (refused != null)
                return ("ERROR Resource refused: " + refused).getBytes(StandardCharsets.UTF_8);
            return out.toByteArray();
        } catch (OutOfMemoryError e) {
            return ("ERROR " + e).getBytes(StandardCharsets.UTF_8);
        } catch (Throwable e) {
            if (refused != null)
                return ("ERROR Resource refused: " + refused).getBytes(StandardCharsets.UTF_8);
            return ("ERROR " + e).getBytes(StandardCharsets.UTF_8);
        }
    }
}
