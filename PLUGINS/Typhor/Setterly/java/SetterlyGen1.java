/** The first-generation formatter entry. Both generations run the same formatter here. */
public final class SetterlyGen1 {
    private SetterlyGen1() {
    }

    public static byte[] run(byte[] xml, byte[] xsl) {
        return SetterlyFormatterCore.run(xml, xsl);
    }

    /** Fonts are found by the formatter itself. */
    public static void initFont() {
    }
}
