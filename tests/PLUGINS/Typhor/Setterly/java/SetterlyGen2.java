import java.nio.charset.StandardCharsets;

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
        return ("%PDF-test " + job).getBytes(StandardCharsets.UTF_8);
    }
}
