/** The second-generation formatter entry. */
public final class SetterlyGen2 {
    private SetterlyGen2() {
    }

    public static byte[] run(byte[] xml, byte[] xsl) {
        return SetterlyFormatterCore.run(xml, xsl);
    }
}
