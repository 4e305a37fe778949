import java.nio.charset.StandardCharsets;
import java.util.prefs.Preferences;

/** A stand-in formatter whose answer is chosen by the job's XML, for the worker's tests. */
public final class SetterlyGen2 {
    private SetterlyGen2() {
    }

    public static byte[] run(byte[] xml, byte[] xsl) {
        String job = new String(xml, StandardCharsets.UTF_8);
        if (job.contains("oom"))
            return "ERROR java.lang.OutOfMemoryError: Java heap space".getBytes(StandardCharsets.UTF_8);
        if (job.contains("empty"))
            return new byte[0];
        if (job.contains("null"))
            return null;
        if (job.contains("throw"))
            throw new IllegalStateException("thrown by the test formatter");
        if (job.contains("home")) {
            // The VM's user home, and a preference stored where the VM keeps the user's.
            try {
                Preferences node = Preferences.userRoot().node("setterlytest");
                node.put("stored", "yes");
                node.flush();
            } catch (Exception e) {
                return ("ERROR " + e).getBytes(StandardCharsets.UTF_8);
            }
            return ("%PDF-test home=" + System.getProperty("user.home")).getBytes(StandardCharsets.UTF_8);
        }
        return ("%PDF-test " + job).getBytes(StandardCharsets.UTF_8);
    }
}
