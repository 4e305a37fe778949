<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:fo="http://www.w3.org/1999/XSL/Format" xmlns:svg="http://www.w3.org/2000/svg">
  <xsl:template match="init">
    <fo:root>
      <fo:layout-master-set>
        <fo:simple-page-master master-name="pagemaster1" page-width="598.0pt" page-height="845.0pt"
            margin-top="10.0pt" margin-bottom="10.0pt" margin-left="10.0pt" margin-right="10.0pt">
          <fo:region-body margin-top="28.0pt" margin-bottom="28.0pt" margin-left="28.0pt" margin-right="28.0pt"/>
          <fo:region-before extent="28.0pt"/>
          <fo:region-after extent="28.0pt"/>
          <fo:region-start extent="28.0pt"/>
          <fo:region-end extent="28.0pt"/>
        </fo:simple-page-master>
      </fo:layout-master-set>
      <fo:page-sequence master-reference="pagemaster1">

        <fo:flow flow-name="xsl-region-body">
          <fo:block>
            <fo:instream-foreign-object>
              <svg:svg width="400pt" height="100pt">
                <svg:text x="20" y="60" style="font-size:48pt;fill:#eeeeee">Setterly</svg:text>
              </svg:svg>
            </fo:instream-foreign-object>
          </fo:block>
          <fo:block-container absolute-position="absolute" left="128.0pt" top="122.0pt">
            <fo:block font-family="Arial" font-size="12.0pt"><xsl:value-of select="."/></fo:block>
          </fo:block-container>
        </fo:flow>
      </fo:page-sequence>
    </fo:root>
  </xsl:template>
</xsl:stylesheet>
